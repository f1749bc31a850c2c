/*
 * Turns mouse, wheel, accessibility and timer input into one value and keeps it in step with the
 * target view's scroll position. Input ends in SetValue, which rounds, clamps, redraws and calls
 * ValueChanged, which scrolls the target. A target that moves reports back through
 * _ScrollTargetMoved, and equality tests on both sides end the exchange. Drawing and hit testing
 * share the geometry helpers, so what is drawn is what can be pressed. Bar and target point at
 * each other, so both links must be changed together.
 */
#include "ScrollBar.h"

#include <DisplayAccessible.h>

#include <AppDefs.h>
#include <ControlLook.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <Window.h>

#include <algorithm>
#include <math.h>

using BPrivate::ControlLook;

namespace {

constexpr uint32 kRepeatMessage = '_SBR';
// In microseconds: the first repeat comes 0.3 s after the press, later ones every 0.05 s, about 20
// a second.
constexpr bigtime_t kRepeatDelay = 300000;
constexpr bigtime_t kRepeatInterval = 50000;
// In pixels along the bar. A trough shorter than this is filled by the thumb completely.
constexpr float kMinimumThumb = 16.0f;
constexpr float kWheelSteps = 3.0f;

}  // namespace

// The value starts at min without a ValueChanged call, so making a bar does not scroll its target.
BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	orientation direction)
	:
	BView(frame, name,
		direction == B_VERTICAL ? B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT
			: B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_FRAME_EVENTS),
	fMin(min),
	fMax(std::max(min, max)),
	fValue(min),
	fOrientation(direction)
{
	// Draw fills the whole bounds, so a background painted first would only flicker.
	SetViewColor(B_TRANSPARENT_COLOR);
	SetTarget(target);
}

BScrollBar::~BScrollBar()
{
	_StopRepeat();
	// The target holds a plain pointer to this bar, which would dangle if it stayed set.
	_DetachTarget();
}

void BScrollBar::_DetachTarget()
{
	if (fTarget == nullptr)
		return;
	// Cleared only while it names this bar, so that a slot filled by another bar survives.
	if (fTarget->fScrollBar[fOrientation] == this) {
		fTarget->fScrollBar[fOrientation] = nullptr;
		fTarget->fScrollBarView[fOrientation] = nullptr;
	}
	fTarget = nullptr;
}

void BScrollBar::SetTarget(BView* target)
{
	if (target == fTarget)
		return;
	_DetachTarget();
	fTargetName.SetTo(nullptr);
	if (target == nullptr)
		return;
	// A view has one slot per axis. The bar that held it must forget the view, or it would go on
	// scrolling a target that no longer reports to it.
	if (BScrollBar* other = target->fScrollBar[fOrientation]; other != nullptr
		&& other != this) {
		other->fTarget = nullptr;
	}
	fTarget = target;
	fTarget->fScrollBar[fOrientation] = this;
	fTarget->fScrollBarView[fOrientation] = this;
}

void BScrollBar::SetTarget(const char* targetName)
{
	if (targetName == nullptr) {
		SetTarget(static_cast<BView*>(nullptr));
		return;
	}
	BWindow* window = Window();
	BView* target = window != nullptr ? window->FindView(targetName) : nullptr;
	if (target != nullptr) {
		SetTarget(target);
		return;
	}
	// Looked up again when the bar is attached.
	_DetachTarget();
	fTargetName.SetTo(targetName);
}

void BScrollBar::AttachedToWindow()
{
	if (fTarget == nullptr && fTargetName.Length() > 0) {
		// SetTarget changes fTargetName, so it gets a copy and not a pointer into that same
		// string. A name that is not found is stored again and tried at the next attach.
		BString name(fTargetName);
		SetTarget(name.String());
	}
	BView::AttachedToWindow();
}

void BScrollBar::DetachedFromWindow()
{
	_StopRepeat();
	// Ends the hold here, so that a bar attached again does not still act as pressed.
	fHeldPart = kNoPart;
	BView::DetachedFromWindow();
}

void BScrollBar::_ScrollTargetMoved(orientation direction, float value)
{
	if (direction == fOrientation)
		SetValue(value);
}

void BScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr)
		return;
	// Starts from the current position and replaces one coordinate, so a second bar on the other
	// axis keeps its place.
	BPoint where = fTarget->Bounds().LeftTop();
	if (fOrientation == B_VERTICAL)
		where.y = newValue;
	else
		where.x = newValue;
	// When the target moved first it is already there, and scrolling again would be needless.
	if (where != fTarget->Bounds().LeftTop())
		fTarget->ScrollTo(where);
}

// Rounding comes before clamping, so a fractional limit stays reachable: in the range 0 .. 99.5,
// 41.6 becomes 42 and 99.7 becomes 99.5.
void BScrollBar::SetValue(float value)
{
	// NaN would pass the clamp, and as it never equals itself, the test for an unchanged value
	// would fail from then on.
	if (isnan(value))
		return;
	// Scroll positions are whole pixels.
	value = std::clamp(roundf(value), fMin, fMax);
	if (value == fValue)
		return;
	// Must be stored before ValueChanged: the target's report comes back into SetValue, which then
	// finds the value equal and returns.
	fValue = value;
	Invalidate();
	ValueChanged(fValue);
}

void BScrollBar::SetProportion(float proportion)
{
	if (isnan(proportion))
		return;
	// 0, also the initial value, stands for "not set": _GetThumb then works out a proportion
	// itself.
	proportion = std::clamp(proportion, 0.0f, 1.0f);
	if (proportion == fProportion)
		return;
	fProportion = proportion;
	Invalidate();
}

void BScrollBar::SetRange(float min, float max)
{
	if (isnan(min) || isnan(max))
		return;
	if (max < min)
		max = min;
	if (min == fMin && max == fMax)
		return;
	fMin = min;
	fMax = max;
	Invalidate();
	// Keeps the value (and the target) inside the new range.
	float value = std::clamp(fValue, fMin, fMax);
	// Set directly, as the redraw is requested already. With the value at 80, a new range 0 .. 50
	// makes it 50 and scrolls the target there.
	if (value != fValue) {
		fValue = value;
		ValueChanged(fValue);
	}
}

void BScrollBar::GetRange(float* min, float* max) const
{
	if (min != nullptr)
		*min = fMin;
	if (max != nullptr)
		*max = fMax;
}

void BScrollBar::SetSteps(float smallStep, float largeStep)
{
	// With 0 as the first argument, std::max turns NaN into 0 as well.
	fSmallStep = std::max(0.0f, smallStep);
	fLargeStep = std::max(0.0f, largeStep);
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
	if (smallStep != nullptr)
		*smallStep = fSmallStep;
	if (largeStep != nullptr)
		*largeStep = fLargeStep;
}

void BScrollBar::GetPreferredSize(float* width, float* height)
{
	BRect bounds = Bounds();
	if (fOrientation == B_VERTICAL) {
		if (width != nullptr)
			*width = B_V_SCROLL_BAR_WIDTH;
		if (height != nullptr)
			*height = bounds.Height();
	} else {
		if (width != nullptr)
			*width = bounds.Width();
		if (height != nullptr)
			*height = B_H_SCROLL_BAR_HEIGHT;
	}
}

// --- Geometry ---------------------------------------------------------------
// Positions along the bar are measured from the bar's start (top or left),
// in pixels; a part from `start` to `end` covers the pixels start .. end - 1.

float BScrollBar::_Along(BPoint point) const
{
	BRect bounds = Bounds();
	return fOrientation == B_VERTICAL ? point.y - bounds.top : point.x - bounds.left;
}

float BScrollBar::_Length() const
{
	BRect bounds = Bounds();
	// BRect edges are inclusive: a bar from 0 to 199 has a Height() of 199 but covers 200 pixels.
	return (fOrientation == B_VERTICAL ? bounds.Height() : bounds.Width()) + 1;
}

float BScrollBar::_ArrowSize() const
{
	BRect bounds = Bounds();
	float across = (fOrientation == B_VERTICAL ? bounds.Width() : bounds.Height()) + 1;
	// Square arrows, unless the bar is too short for two. A bar 14 pixels across gets arrows of 14
	// at length 200, but of 10 at length 20, which leaves no trough.
	return std::min(across, floorf(_Length() / 2));
}

BRect BScrollBar::_AlongRect(float start, float end) const
{
	BRect bounds = Bounds();
	if (fOrientation == B_VERTICAL)
		return BRect(bounds.left, bounds.top + start, bounds.right, bounds.top + end - 1);
	return BRect(bounds.left + start, bounds.top, bounds.left + end - 1, bounds.bottom);
}

BRect BScrollBar::_ArrowRect(bool decrement) const
{
	float size = _ArrowSize();
	float length = _Length();
	return decrement ? _AlongRect(0, size) : _AlongRect(length - size, length);
}

void BScrollBar::_GetTrough(float* start, float* end) const
{
	float size = _ArrowSize();
	*start = size;
	*end = std::max(size, _Length() - size);
}

// Example: a trough from 14 to 186 (172 pixels), a target showing 100 pixels and a range 0 .. 300
// give the proportion 100 / 400, so a thumb of 43. At value 100 the offset is 129 * 100 / 300 =
// 43, and the thumb covers 57 to 100.
void BScrollBar::_GetThumb(float* start, float* end) const
{
	float troughStart;
	float troughEnd;
	_GetTrough(&troughStart, &troughEnd);
	float trough = troughEnd - troughStart;
	float range = fMax - fMin;
	float proportion = fProportion;
	if (proportion <= 0.0f && fTarget != nullptr && range > 0) {
		// Without a proportion, the one the target's size suggests.
		BRect visible = fTarget->Bounds();
		float shown = (fOrientation == B_VERTICAL ? visible.Height() : visible.Width()) + 1;
		proportion = shown / (shown + range);
	}
	float length = proportion > 0.0f ? roundf(trough * proportion) : trough / 10;
	// The offset below uses this final length, so even a thumb enlarged to the minimum ends
	// exactly at the trough's end when the value is fMax.
	length = std::min(trough, std::max(std::min(kMinimumThumb, trough), length));
	float offset = 0.0f;
	if (range > 0)
		offset = roundf((trough - length) * (fValue - fMin) / range);
	*start = troughStart + offset;
	*end = *start + length;
}

// Tests run from the bar's start to its end, so each needs just one edge. Arrows are reported on a
// disabled bar too, but there the clamp leaves a step nowhere to go.
BScrollBar::Part BScrollBar::_PartAt(BPoint where) const
{
	if (!Bounds().Contains(where))
		return kNoPart;
	float along = _Along(where);
	float troughStart;
	float troughEnd;
	_GetTrough(&troughStart, &troughEnd);
	if (along < troughStart)
		return kDecrementArrow;
	if (along >= troughEnd)
		return kIncrementArrow;
	if (!_IsEnabled())
		return kNoPart;
	float thumbStart;
	float thumbEnd;
	_GetThumb(&thumbStart, &thumbEnd);
	if (along < thumbStart)
		return kPageDecrement;
	if (along >= thumbEnd)
		return kPageIncrement;
	return kThumb;
}

// --- Drawing -----------------------------------------------------------------------

void BScrollBar::Draw(BRect updateRect)
{
	PushState();
	BRect bounds = Bounds();
	rgb_color panel = ControlLook::Panel();
	bool enabled = _IsEnabled();
	uint32 disabled = enabled ? 0u : static_cast<uint32>(ControlLook::kDisabled);

	// The trough, framed by a line that meets a scroll view's border.
	SetHighColor(tint_color(panel, 1.06f));
	FillRect(bounds);
	rgb_color line = tint_color(panel, B_DARKEN_2_TINT);
	SetHighColor(line);
	StrokeRect(bounds);

	for (int32 i = 0; i < 2; i++) {
		bool decrement = i == 0;
		BRect arrow = _ArrowRect(decrement);
		// The arrow loses its pressed look while the pointer is off it, though it is still held.
		bool pressed = fHeldInside
			&& fHeldPart == (decrement ? kDecrementArrow : kIncrementArrow);
		SetHighColor(pressed ? tint_color(panel, B_DARKEN_2_TINT)
			: tint_color(panel, B_LIGHTEN_1_TINT));
		FillRect(arrow.InsetByCopy(1, 1));
		SetHighColor(line);
		StrokeRect(arrow);
		uint8 direction;
		if (fOrientation == B_VERTICAL)
			direction = decrement ? B_UP_ARROW : B_DOWN_ARROW;
		else
			direction = decrement ? B_LEFT_ARROW : B_RIGHT_ARROW;
		ControlLook::DrawArrow(this, arrow, direction, disabled);
	}

	if (enabled) {
		float start;
		float end;
		_GetThumb(&start, &end);
		BRect thumb = _AlongRect(start, end);
		if (fOrientation == B_VERTICAL)
			thumb.InsetBy(3, 1);
		else
			thumb.InsetBy(1, 3);
		// A raised face like a button's, framed by the line colour.
		rgb_color color = tint_color(ui_color(B_SCROLL_BAR_THUMB_COLOR), B_LIGHTEN_1_TINT);
		if (fHeldPart == kThumb)
			color = tint_color(ui_color(B_SCROLL_BAR_THUMB_COLOR), B_DARKEN_1_TINT);
		else if (fThumbHovered)
			color = tint_color(ui_color(B_SCROLL_BAR_THUMB_COLOR), B_LIGHTEN_2_TINT);
		// Insetting can use up a thumb in a tiny trough. The face needs three pixels each way,
		// which Width() and Height() count as 2.
		if (thumb.IsValid()) {
			ControlLook::FillRounded(this, thumb, 2.0f, line);
			if (thumb.Width() >= 2 && thumb.Height() >= 2)
				ControlLook::FillRounded(this, thumb.InsetByCopy(1, 1), 1.0f, color);
		}
	}
	PopState();
}

void BScrollBar::FrameResized(float newWidth, float newHeight)
{
	// Arrows, trough and thumb all depend on the length, so redrawing just the newly exposed part
	// would not do.
	Invalidate();
	BView::FrameResized(newWidth, newHeight);
}

// --- Input ---------------------------------------------------------------------------

void BScrollBar::MouseDown(BPoint where)
{
	Part part = _PartAt(where);
	if (part == kNoPart)
		return;
	fHeldPart = part;
	fHeldInside = true;
	fPointer = _Along(where);
	// Keeps moves and the release coming when the pointer leaves the bar. Without it, a release
	// outside would leave the part held and repeating.
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
	if (part == kThumb) {
		float start;
		float end;
		_GetThumb(&start, &end);
		// Keeps the grabbed spot under the pointer: a press at 70 on a thumb starting at 57 stores
		// 13.
		fGrabOffset = fPointer - start;
		Invalidate();
		return;
	}
	Invalidate();
	// The first step comes at once; the runner delivers the later ones. fPointer must be set by
	// now, as paging compares it with the thumb.
	_StepHeld();
	_StartRepeat();
}

void BScrollBar::MouseUp(BPoint where)
{
	if (fHeldPart == kNoPart)
		return;
	_StopRepeat();
	fHeldPart = kNoPart;
	fHeldInside = false;
	Invalidate();
}

void BScrollBar::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (fHeldPart == kNoPart) {
		bool hovered = transit != B_EXITED_VIEW && transit != B_OUTSIDE_VIEW
			&& _PartAt(where) == kThumb;
		if (hovered != fThumbHovered) {
			fThumbHovered = hovered;
			Invalidate();
		}
		return;
	}
	fPointer = _Along(where);
	if (fHeldPart == kThumb) {
		float troughStart;
		float troughEnd;
		_GetTrough(&troughStart, &troughEnd);
		float thumbStart;
		float thumbEnd;
		_GetThumb(&thumbStart, &thumbEnd);
		float travel = (troughEnd - troughStart) - (thumbEnd - thumbStart);
		// The thumb fills the trough, so there is nowhere to drag it, and the division below would
		// be by zero.
		if (travel <= 0)
			return;
		float offset = std::clamp(fPointer - fGrabOffset - troughStart, 0.0f, travel);
		// The reverse of _GetThumb: with a trough from 14, travel 129 and range 0 .. 300, a
		// pointer at 113 that grabbed at 13 gives the offset 86 and the value 200.
		SetValue(fMin + offset / travel * (fMax - fMin));
		return;
	}
	// Arrows and the trough repeat only while the pointer stays on them.
	bool inside = Bounds().Contains(where);
	// Paging is left out of this test because the thumb moves under the pointer and changes the
	// part there.
	if (fHeldPart == kDecrementArrow || fHeldPart == kIncrementArrow)
		inside = inside && _PartAt(where) == fHeldPart;
	if (inside != fHeldInside) {
		fHeldInside = inside;
		Invalidate();
	}
}

void BScrollBar::_StepHeld()
{
	if (!fHeldInside)
		return;
	switch (fHeldPart) {
		case kDecrementArrow:
			SetValue(fValue - fSmallStep);
			break;
		case kIncrementArrow:
			SetValue(fValue + fSmallStep);
			break;
		case kPageDecrement:
		case kPageIncrement: {
			// Pages until the thumb reaches the pointer.
			float start;
			float end;
			// Read anew on each repeat, as the last step moved the thumb. The direction stays that
			// of the press, so a page that overshoots the pointer does not swing back.
			_GetThumb(&start, &end);
			if (fHeldPart == kPageDecrement && fPointer < start)
				SetValue(fValue - fLargeStep);
			else if (fHeldPart == kPageIncrement && fPointer >= end)
				SetValue(fValue + fLargeStep);
			break;
		}
		default:
			break;
	}
}

void BScrollBar::_StartRepeat()
{
	_StopRepeat();
	if (Window() == nullptr)
		return;
	BMessage repeat(kRepeatMessage);
	fRepeatStarted = false;
	fRepeatRunner = std::make_unique<BMessageRunner>(BMessenger(this), &repeat, kRepeatDelay);
}

void BScrollBar::_StopRepeat()
{
	fRepeatRunner.reset();
	fRepeatStarted = false;
}

void BScrollBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kRepeatMessage:
			// A repeat already queued when the button was released still arrives and must not
			// step.
			if (fHeldPart == kNoPart || fHeldPart == kThumb || fRepeatRunner == nullptr)
				return;
			// The first repeat ends the long delay and switches the runner to the short interval.
			if (!fRepeatStarted) {
				fRepeatStarted = true;
				fRepeatRunner->SetInterval(kRepeatInterval);
			}
			_StepHeld();
			return;
		case B_MOUSE_WHEEL_CHANGED: {
			float deltaX = message->GetFloat("be:wheel_delta_x", 0.0f);
			float deltaY = message->GetFloat("be:wheel_delta_y", 0.0f);
			// A horizontal bar also follows a plain vertical wheel, but a sideways movement goes
			// first.
			float delta = fOrientation == B_VERTICAL ? deltaY : (deltaX != 0 ? deltaX : deltaY);
			if (delta != 0 && _IsEnabled())
				SetValue(fValue + delta * kWheelSteps * fSmallStep);
			return;
		}
		default:
			BView::MessageReceived(message);
	}
}

void BScrollBar::GetAccessibleNode(display_accessible_node* node) const
{
	node->role = kAccessibleScrollBarRole;
	node->hasValue = true;
	node->value = fValue;
	node->minimum = fMin;
	node->maximum = fMax;
	float smallStep = 1;
	float largeStep = 1;
	GetSteps(&smallStep, &largeStep);
	node->step = smallStep;
	if (!_IsEnabled())
		node->states |= kAccessibleDisabled;
}

bool BScrollBar::AccessibleActionRequested(const display_accessible_action& action)
{
	// A disabled bar leaves even a set-value request to the base class. An accepted value passes
	// through SetValue's rounding and clamping, and the answer is true even if nothing changed.
	if (action.request != kAccessibleDoSetValue || !_IsEnabled())
		return BView::AccessibleActionRequested(action);
	SetValue(static_cast<float>(action.value));
	return true;
}
