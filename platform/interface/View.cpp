/*
 * Implements a tree of views with frames, scroll offsets, hide counts and drawing state, which
 * hands painting and invalidation to the window it is attached to. A frame is kept in the parent's
 * coordinates while drawing uses the view's own; _WindowOrigin and _VisibleInWindow turn these
 * into window positions and clipped areas. Changes of geometry, visibility or clipping are
 * reported to the window through _ViewGeometryChanged, and areas to repaint through _Invalidate.
 * Drawing passes _BeginDrawing first, then gives the window's surface a paint built from the
 * current state. Without a window the state can still be set, but nothing is painted.
 */
#include <View.h>

#include <DisplayAccessible.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Message.h>
#include <Region.h>
#include <ScrollBar.h>
#include <Window.h>

#include <DisplayServer.h>
#include <DisplaySurface.h>
#include <DisplayTextLayout.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Red goes in the top byte and alpha in the lowest, so opaque red (255, 0, 0, 255) packs to
// 0xFF0000FF. The shifts are done unsigned because 255 << 24 does not fit a signed int.
int32 PackColor(rgb_color color)
{
	return static_cast<int32>((uint32(color.red) << 24) | (uint32(color.green) << 16)
		| (uint32(color.blue) << 8) | color.alpha);
}

// The reverse of PackColor. The casts to uint8 drop the higher bytes: 0xFF0000FF gives red 255,
// green 0, blue 0, alpha 255.
rgb_color UnpackColor(int32 packed)
{
	uint32 value = static_cast<uint32>(packed);
	return make_color(static_cast<uint8>(value >> 24), static_cast<uint8>(value >> 16),
		static_cast<uint8>(value >> 8), static_cast<uint8>(value));
}

// Where an edge goes when the parent grows by `delta`, for one rule.
float Follow(uint32 rule, uint32 far, float delta)
{
	// With a growth of 10, an edge tied to the far side moves 10, a centred one 5 and one tied to
	// the near side stays put.
	if (rule == far)
		return delta;
	if (rule == _VIEW_CENTER_)
		return delta / 2;
	return 0;
}

}  // namespace

// One saved drawing state in the stack headed by fStateStack. PushState fills it by position, so a
// field added or moved here has to be matched in the initializer there.
struct BView::State {
	rgb_color highColor;
	rgb_color lowColor;
	drawing_mode drawingMode;
	source_alpha alphaSource;
	alpha_function alphaFunction;
	float penSize;
	BPoint penLocation;
	BFont font;
	// An owned copy, or null when no user clip was set. PopState hands it on to fUserClip; the
	// destructor frees those of states that were not popped.
	BRegion* clip;
	State* previous;
};

// Lines gathered by AddLine between BeginLineArray and EndLineArray; nothing is drawn before the
// end.
struct BView::LineArray {
	struct Line {
		BPoint start;
		BPoint end;
		rgb_color color;
	};
	std::vector<Line> lines;
};

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	:
	BHandler(name)
{
	_InitData(frame, name, resizingMode, flags);
}

// Rebuilds a view from what Archive wrote. A field missing from the archive keeps its default, and
// a null archive gives a view with those defaults and a zero frame.
BView::BView(BMessage* archive)
	:
	BHandler(archive)
{
	BRect frame(0, 0, 0, 0);
	int32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	int32 flags = 0;
	if (archive != nullptr) {
		archive->FindRect("_frame", &frame);
		archive->FindInt32("_resize_mode", &resizingMode);
		archive->FindInt32("_flags", &flags);
	}
	// Sets the default colours, so it has to come before the archived colours are read over them.
	_InitData(frame, nullptr, static_cast<uint32>(resizingMode), static_cast<uint32>(flags));
	if (archive == nullptr)
		return;
	int32 packed;
	if (archive->FindInt32("_view_color", &packed) == B_OK)
		fViewColor = UnpackColor(packed);
	if (archive->FindInt32("_high_color", &packed) == B_OK)
		fHighColor = UnpackColor(packed);
	if (archive->FindInt32("_low_color", &packed) == B_OK)
		fLowColor = UnpackColor(packed);
	int32 mode;
	// The stored number is checked before the cast, so a value outside the enum's range leaves the
	// default mode in place.
	if (archive->FindInt32("_dmod", &mode) == B_OK && mode >= 0
		&& mode <= static_cast<int32>(B_OP_ALPHA))
		fDrawingMode = static_cast<drawing_mode>(mode);
	const char* family = nullptr;
	const char* style = nullptr;
	// Family and style are stored under one name at index 0 and 1. Both must be there, or the
	// default font family stays.
	if (archive->FindString("_fname", 0, &family) == B_OK
		&& archive->FindString("_fname", 1, &style) == B_OK) {
		fFont.SetFamilyAndStyle(family, style);
	}
	float size;
	if (archive->FindFloat("_fsize", &size) == B_OK)
		fFont.SetSize(size);
	int32 face;
	if (archive->FindInt32("_fface", &face) == B_OK)
		fFont.SetFace(static_cast<uint16>(face));
	// Children of the plain view class come back; others need their own
	// class's Instantiate, which only their owner knows.
	BMessage child;
	// Runs until no message is found at the index. A child for which Instantiate returns null is
	// skipped, and the rest still load.
	for (int32 i = 0; archive->FindMessage("_views", i, &child) == B_OK; i++) {
		if (BView* view = static_cast<BView*>(BView::Instantiate(&child)))
			AddChild(view);
	}
}

// Common to both constructors; the name is not used here. Edges are rounded one by one, so the
// width can change: 0.4 to 10.6 becomes 0 to 11.
void BView::_InitData(BRect frame, const char*, uint32 resizingMode, uint32 flags)
{
	// Whole pixels, as views are laid out on them.
	fFrame = BRect(std::round(frame.left), std::round(frame.top), std::round(frame.right),
		std::round(frame.bottom));
	fResizingMode = resizingMode;
	fFlags = flags;
	fViewColor = make_color(255, 255, 255);
	fHighColor = make_color(0, 0, 0);
	fLowColor = make_color(255, 255, 255);
}

// Unlinks the view from its scroll bars and parent, then deletes the children, the saved states
// and the buffers it owns.
BView::~BView()
{
	// A scroll bar aimed at this view must not keep pointing at it.
	for (BScrollBar* bar : fScrollBar) {
		if (bar != nullptr)
			bar->SetTarget(static_cast<BView*>(nullptr));
	}
	// This runs the detach hooks. The derived part of this view is already destroyed, so its own
	// hooks are BView's empty ones, while the children are still whole and get their overrides.
	if (fParent != nullptr)
		RemoveSelf();
	// A child is unlinked before it is deleted, so its destructor finds no parent and does not
	// call back into this list. Index 0 is taken each time because the list shrinks.
	while (CountChildren() > 0) {
		BView* child = ChildAt(0);
		RemoveChild(child);
		delete child;
	}
	// States pushed without a matching PopState are freed here, along with their clip copies.
	while (fStateStack != nullptr) {
		State* state = fStateStack;
		fStateStack = state->previous;
		delete state->clip;
		delete state;
	}
	delete fUserClip;
	delete fLineArray;
}

// Returns null when the archive is not for this class or memory runs out, so a caller has to check
// the result.
BArchivable* BView::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BView"))
		return nullptr;
	return new (std::nothrow) BView(archive);
}

// Writes the fields the archive constructor reads, under the same names. With deep set, the
// children are stored recursively, and a child that fails to archive is left out without failing
// the whole.
status_t BView::Archive(BMessage* into, bool deep) const
{
	status_t status = BHandler::Archive(into, deep);
	if (status != B_OK)
		return status;
	into->AddRect("_frame", fFrame);
	into->AddInt32("_resize_mode", static_cast<int32>(fResizingMode));
	into->AddInt32("_flags", static_cast<int32>(fFlags));
	into->AddInt32("_view_color", PackColor(fViewColor));
	into->AddInt32("_high_color", PackColor(fHighColor));
	into->AddInt32("_low_color", PackColor(fLowColor));
	into->AddInt32("_dmod", static_cast<int32>(fDrawingMode));
	font_family family;
	font_style style;
	fFont.GetFamilyAndStyle(&family, &style);
	// The order of these two calls matters: the constructor takes the first string as the family
	// and the second as the style.
	into->AddString("_fname", family);
	into->AddString("_fname", style);
	into->AddFloat("_fsize", fFont.Size());
	into->AddInt32("_fface", fFont.Face());
	if (deep) {
		for (int32 i = 0; i < CountChildren(); i++) {
			BMessage child;
			if (ChildAt(i)->Archive(&child, true) == B_OK)
				into->AddMessage("_views", &child);
		}
	}
	return B_OK;
}

// --- Hooks -------------------------------------------------------------------

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyUp(const char*, int32) {}
void BView::Pulse() {}
// Called by MoveTo after the frame has changed, provided the view has B_FRAME_EVENTS and a window.
// FrameResized is called by ResizeTo on the same terms.
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::WindowActivated(bool) {}
void BView::TargetedByScrollView(BScrollView*) {}
// ScrollTo calls this on the view registered as its scroll bar, with the new origin on the axis
// that changed.
void BView::_ScrollTargetMoved(orientation, float) {}

// By default a Tab key press moves the focus through the window's _Navigate, and other keys are
// ignored. An override that wants to keep Tab navigation passes the key on to this one.
void BView::KeyDown(const char* bytes, int32 numBytes)
{
	if (fWindow == nullptr || bytes == nullptr || numBytes != 1 || bytes[0] != B_TAB)
		return;
	uint32 keys = 0;
	// There is no current message when the hook is called outside message handling; the modifiers
	// then count as not pressed.
	if (BMessage* message = fWindow->CurrentMessage())
		message->FindInt32("modifiers", reinterpret_cast<int32*>(&keys));
	// Tab together with Option or Menu is not treated as navigation.
	if (keys & (B_OPTION_KEY | B_MENU_KEY))
		return;
	fWindow->_Navigate(this, (keys & B_SHIFT_KEY) != 0, (keys & B_CONTROL_KEY) != 0);
}

// A wheel message climbs the parents until a view with a scroll bar takes it, the vertical bar
// being preferred. It ends at the topmost view if none has one. Other messages go to BHandler.
void BView::MessageReceived(BMessage* message)
{
	if (message->what == B_MOUSE_WHEEL_CHANGED) {
		// The view's own scroll bar scrolls it; otherwise the enclosing view
		// may have one.
		BView* bar = fScrollBarView[B_VERTICAL] != nullptr ? fScrollBarView[B_VERTICAL]
			: fScrollBarView[B_HORIZONTAL];
		// The comparison with this keeps a view registered as its own bar from sending itself the
		// message without end.
		if (bar != nullptr && bar != this) {
			bar->MessageReceived(message);
			return;
		}
		if (fParent != nullptr) {
			fParent->MessageReceived(message);
			return;
		}
		return;
	}
	BHandler::MessageReceived(message);
}

// --- Tree --------------------------------------------------------------------------

void BView::AddChild(BView* child, BView* before)
{
	// On an early return the child stays with the caller. Once it is added, this view owns it, and
	// the destructor deletes it unless it is removed first.
	if (child == nullptr || child == this)
		return;
	if (child->fParent != nullptr) {
		std::fprintf(stderr, "BView::AddChild(): \"%s\" already has a parent\n",
			child->Name() != nullptr ? child->Name() : "");
		return;
	}
	// A null or unknown before gives a negative index, and the child is appended. Otherwise it
	// goes in front of that sibling.
	int32 index = before != nullptr ? fChildren.IndexOf(before) : -1;
	if (index < 0)
		fChildren.AddItem(child);
	else
		fChildren.AddItem(child, index);
	// Set before _Attach, which picks the next handler from it and would otherwise choose the
	// window.
	child->fParent = this;
	if (fWindow != nullptr) {
		// The whole subtree knows its window before the first hook runs. Then AttachedToWindow
		// goes through the subtree, and after that AllAttached does.
		child->_Attach(fWindow);
		child->_CallAttached(false);
		child->_CallAttached(true);
		fWindow->_ViewGeometryChanged(child);
		child->Invalidate();
		fWindow->_UpdatePulse();
	}
}

// Unlinks the child without deleting it, so ownership passes back to the caller. Returns false for
// a view that is not a direct child.
bool BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fParent != this)
		return false;
	if (fWindow != nullptr) {
		// Measured while the child is still linked, since its place and clipping depend on the
		// parent. A hidden child gives an invalid area and needs no repaint.
		BRect area = child->_VisibleInWindow();
		// Both hook passes run before _Detach, so the hooks can still reach the window.
		child->_CallDetached(false);
		child->_CallDetached(true);
		child->_Detach();
		if (area.IsValid())
			fWindow->_Invalidate(area);
		fWindow->_ViewGeometryChanged(this);
	}
	fChildren.RemoveItem(child);
	child->fParent = nullptr;
	return true;
}

// A top view has a window but no parent view, so the window has to remove it. False means it was
// in neither.
bool BView::RemoveSelf()
{
	if (fParent != nullptr)
		return fParent->RemoveChild(this);
	if (fWindow != nullptr)
		return fWindow->RemoveChild(this);
	return false;
}

int32 BView::CountChildren() const
{
	return fChildren.CountItems();
}

BView* BView::ChildAt(int32 index) const
{
	return static_cast<BView*>(fChildren.ItemAt(index));
}

// For the last child the index runs one past the end and ChildAt gives null. A top view has no
// parent and also gets null.
BView* BView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	return fParent->ChildAt(fParent->fChildren.IndexOf(const_cast<BView*>(this)) + 1);
}

// For the first child the index becomes -1, for which ChildAt gives null.
BView* BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	return fParent->ChildAt(fParent->fChildren.IndexOf(const_cast<BView*>(this)) - 1);
}

// Searches depth first, starting with this view itself, so with duplicate names the first match in
// child order wins.
BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	if (Name() != nullptr && std::strcmp(Name(), name) == 0)
		return const_cast<BView*>(this);
	for (int32 i = 0; i < CountChildren(); i++) {
		if (BView* found = ChildAt(i)->FindView(name))
			return found;
	}
	return nullptr;
}

// Joins the subtree to the window's handlers, parents before children. A message a view does not
// handle goes on to its parent, and from the top view to the window.
void BView::_Attach(BWindow* window)
{
	fWindow = window;
	window->AddHandler(this);
	SetNextHandler(fParent != nullptr ? static_cast<BHandler*>(fParent)
		: static_cast<BHandler*>(window));
	for (int32 i = 0; i < CountChildren(); i++)
		ChildAt(i)->_Attach(window);
}

// Works from the children up. The window is told and the handler removed while fWindow is still
// set; a view without a window has nothing more to undo.
void BView::_Detach()
{
	for (int32 i = 0; i < CountChildren(); i++)
		ChildAt(i)->_Detach();
	if (fWindow == nullptr)
		return;
	fWindow->_ViewRemoved(this);
	fWindow->RemoveHandler(this);
	SetNextHandler(nullptr);
	fWindow = nullptr;
}

// One pass over the subtree. With all false, AttachedToWindow reaches a parent before its
// children; with all true, AllAttached reaches the children first, so a parent finds them
// finished.
void BView::_CallAttached(bool all)
{
	if (!all)
		AttachedToWindow();
	for (int32 i = 0; i < CountChildren(); i++)
		ChildAt(i)->_CallAttached(all);
	if (all)
		AllAttached();
}

// Same order as _CallAttached: DetachedFromWindow on the way down, AllDetached on the way up.
void BView::_CallDetached(bool all)
{
	if (!all)
		DetachedFromWindow();
	for (int32 i = 0; i < CountChildren(); i++)
		ChildAt(i)->_CallDetached(all);
	if (all)
		AllDetached();
}

// --- Geometry ---------------------------------------------------------------------------

BRect BView::Bounds() const
{
	// The size comes from the frame and the top left from the scroll offset. A frame of (10, 10,
	// 109, 59) scrolled to (0, 20) has bounds (0, 20, 99, 69).
	return BRect(fBoundsOrigin.x, fBoundsOrigin.y, fBoundsOrigin.x + fFrame.Width(),
		fBoundsOrigin.y + fFrame.Height());
}

BRect BView::Frame() const
{
	return fFrame;
}

void BView::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.left + dx, fFrame.top + dy);
}

void BView::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BView::MoveTo(float x, float y)
{
	x = std::round(x);
	y = std::round(y);
	// Compared after rounding, so a move of less than half a pixel does nothing: from 10,
	// MoveBy(0.4, 0) rounds back to 10.
	if (x == fFrame.left && y == fFrame.top)
		return;
	BRect old = fFrame;
	fFrame.OffsetTo(x, y);
	_FrameChanged(old);
	if ((fFlags & B_FRAME_EVENTS) && fWindow != nullptr)
		FrameMoved(fFrame.LeftTop());
}

void BView::ResizeBy(float dWidth, float dHeight)
{
	ResizeTo(fFrame.Width() + dWidth, fFrame.Height() + dHeight);
}

void BView::ResizeTo(float width, float height)
{
	width = std::round(width);
	height = std::round(height);
	// The children follow by these differences, not by the new size, so they must be taken before
	// the frame is changed.
	float dWidth = width - fFrame.Width();
	float dHeight = height - fFrame.Height();
	if (dWidth == 0 && dHeight == 0)
		return;
	BRect old = fFrame;
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	// The frame already has its new size here, so areas the children invalidate are clipped to it.
	// FrameResized comes last and sees the children in their new places.
	for (int32 i = 0; i < CountChildren(); i++)
		ChildAt(i)->_ParentResized(dWidth, dHeight);
	_FrameChanged(old);
	if ((fFlags & B_FRAME_EVENTS) && fWindow != nullptr)
		FrameResized(fFrame.Width(), fFrame.Height());
}

// Applies the resizing mode after the parent changed size. The mode holds four bits for each edge,
// from the top: left, top, right, bottom. With left fixed and right following, a view from 10 to
// 50 in a parent growing by 20 ends at 10 to 70.
void BView::_ParentResized(float dWidth, float dHeight)
{
	uint32 mode = fResizingMode;
	uint32 leftRule = (mode >> 12) & 0xf;
	uint32 topRule = (mode >> 8) & 0xf;
	uint32 rightRule = (mode >> 4) & 0xf;
	uint32 bottomRule = mode & 0xf;
	float left = fFrame.left + Follow(leftRule, _VIEW_RIGHT_, dWidth);
	float right = fFrame.right + Follow(rightRule, _VIEW_RIGHT_, dWidth);
	float top = fFrame.top + Follow(topRule, _VIEW_BOTTOM_, dHeight);
	float bottom = fFrame.bottom + Follow(bottomRule, _VIEW_BOTTOM_, dHeight);
	// A shrinking parent can push an edge past its opposite. From 10 to 50 with the right edge
	// following a shrink of 60, right would be -10; it is set to 10, giving width 0.
	if (right < left)
		right = left;
	if (bottom < top)
		bottom = top;
	if (left != fFrame.left || top != fFrame.top)
		MoveTo(left, top);
	// MoveTo keeps the size, so this compares against the unchanged width and height. ResizeTo
	// passes the difference on to this view's own children; a move alone does not concern them.
	if (right - left != fFrame.Width() || bottom - top != fFrame.Height())
		ResizeTo(right - left, bottom - top);
}

void BView::_FrameChanged(BRect oldFrame)
{
	if (fWindow == nullptr)
		return;
	fWindow->_ViewGeometryChanged(this);
	// The old place shows what lies beneath now, the new one this view.
	BRect parentArea = fParent != nullptr ? fParent->_VisibleInWindow() : fWindow->Bounds();
	// Frames are in the parent's coordinates, so the parent's origin brings them into the window.
	// For a top view these are already the window's own.
	BPoint parentOrigin = fParent != nullptr ? fParent->_WindowOrigin() : B_ORIGIN;
	BRect old = oldFrame.OffsetByCopy(parentOrigin);
	BRect now = fFrame.OffsetByCopy(parentOrigin);
	// Both whole: simpler than working out what was exposed, and a resized
	// view redraws fully whether or not it has B_FULL_UPDATE_ON_RESIZE.
	BRect area = (old | now) & parentArea;
	if (area.IsValid())
		fWindow->_Invalidate(area);
}

void BView::ScrollBy(float dx, float dy)
{
	ScrollTo(BPoint(fBoundsOrigin.x + dx, fBoundsOrigin.y + dy));
}

void BView::ScrollTo(BPoint where)
{
	where.x = std::round(where.x);
	where.y = std::round(where.y);
	// Also ends the exchange with a scroll bar: if the bar answers _ScrollTargetMoved by scrolling
	// here to the same place, the call stops at this point.
	if (where == fBoundsOrigin)
		return;
	BPoint old = fBoundsOrigin;
	fBoundsOrigin = where;
	if (fWindow != nullptr) {
		fWindow->_ViewGeometryChanged(this);
		Invalidate();
	}
	// The bars are told after the new origin is stored, just for the axis that moved, and also
	// when there is no window.
	if (where.x != old.x && fScrollBarView[B_HORIZONTAL] != nullptr)
		fScrollBarView[B_HORIZONTAL]->_ScrollTargetMoved(B_HORIZONTAL, where.x);
	if (where.y != old.y && fScrollBarView[B_VERTICAL] != nullptr)
		fScrollBarView[B_VERTICAL]->_ScrollTargetMoved(B_VERTICAL, where.y);
}

// The default is the present size, so ResizeToPreferred changes nothing unless a subclass
// overrides this. Either pointer may be null.
void BView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = fFrame.Width();
	if (height != nullptr)
		*height = fFrame.Height();
}

void BView::ResizeToPreferred()
{
	// These start without a value, so an override of GetPreferredSize has to write both.
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

// Where the view's point (0, 0) lies in the window, summed up through the parents. A view at (10,
// 10) scrolled to (0, 20), in an unscrolled top view at (5, 5), gives (15, -5).
BPoint BView::_WindowOrigin() const
{
	BPoint origin = fFrame.LeftTop() - fBoundsOrigin;
	if (fParent != nullptr)
		origin += fParent->_WindowOrigin();
	return origin;
}

// The frame in window coordinates, cut by the ancestors and the window. It is invalid if the view
// or an ancestor is hidden. Siblings lying on top and the user clip are not taken into account.
BRect BView::_VisibleInWindow() const
{
	if (fHideLevel > 0)
		return BRect();
	BPoint parentOrigin = fParent != nullptr ? fParent->_WindowOrigin() : B_ORIGIN;
	BRect visible = fFrame.OffsetByCopy(parentOrigin);
	if (fParent != nullptr)
		visible = visible & fParent->_VisibleInWindow();
	else if (fWindow != nullptr)
		visible = visible & fWindow->Bounds();
	return visible;
}

// With the frame at (10, 10) and a scroll offset of (0, 20), the view's point (0, 20) becomes (10,
// 10) in the parent.
void BView::ConvertToParent(BPoint* point) const
{
	*point += fFrame.LeftTop() - fBoundsOrigin;
}

BPoint BView::ConvertToParent(BPoint point) const
{
	ConvertToParent(&point);
	return point;
}

void BView::ConvertToParent(BRect* rect) const
{
	rect->OffsetBy(fFrame.LeftTop() - fBoundsOrigin);
}

BRect BView::ConvertToParent(BRect rect) const
{
	ConvertToParent(&rect);
	return rect;
}

// Undoes ConvertToParent: with the same frame and offset, (10, 10) in the parent becomes (0, 20)
// here.
void BView::ConvertFromParent(BPoint* point) const
{
	*point -= fFrame.LeftTop() - fBoundsOrigin;
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	ConvertFromParent(&point);
	return point;
}

void BView::ConvertFromParent(BRect* rect) const
{
	rect->OffsetBy(fBoundsOrigin - fFrame.LeftTop());
}

BRect BView::ConvertFromParent(BRect rect) const
{
	ConvertFromParent(&rect);
	return rect;
}

// Goes to window coordinates first and then adds the window's place on the screen. Without a
// window that second step is left out.
void BView::ConvertToScreen(BPoint* point) const
{
	*point += _WindowOrigin();
	if (fWindow != nullptr)
		*point += fWindow->Frame().LeftTop();
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void BView::ConvertToScreen(BRect* rect) const
{
	BPoint offset = _WindowOrigin();
	if (fWindow != nullptr)
		offset += fWindow->Frame().LeftTop();
	rect->OffsetBy(offset);
}

BRect BView::ConvertToScreen(BRect rect) const
{
	ConvertToScreen(&rect);
	return rect;
}

// Subtracts the same two offsets that ConvertToScreen adds, so the two undo each other while
// nothing moves.
void BView::ConvertFromScreen(BPoint* point) const
{
	*point -= _WindowOrigin();
	if (fWindow != nullptr)
		*point -= fWindow->Frame().LeftTop();
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void BView::ConvertFromScreen(BRect* rect) const
{
	BPoint offset = _WindowOrigin();
	if (fWindow != nullptr)
		offset += fWindow->Frame().LeftTop();
	rect->OffsetBy(-offset);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
	ConvertFromScreen(&rect);
	return rect;
}

// --- Flags and modes ---------------------------------------------------------------------

void BView::SetFlags(uint32 flags)
{
	if (flags == fFlags)
		return;
	fFlags = flags;
	// The flags include whether a view wants pulses, so the window has to look again.
	if (fWindow != nullptr)
		fWindow->_UpdatePulse();
}

void BView::SetResizingMode(uint32 mode)
{
	// Takes effect the next time the parent is resized; the present frame is left as it is.
	fResizingMode = mode;
}

void BView::Show()
{
	// Hides are counted: after two calls of Hide it takes two of Show. A surplus Show is ignored,
	// so it cannot cancel a later Hide.
	if (fHideLevel <= 0)
		return;
	fHideLevel--;
	if (fHideLevel == 0 && fWindow != nullptr) {
		fWindow->_ViewGeometryChanged(this);
		Invalidate();
	}
}

void BView::Hide()
{
	if (fWindow != nullptr && fHideLevel == 0) {
		// Measured before the count goes up, since a hidden view has no visible area and the place
		// it leaves would not be repainted.
		BRect area = _VisibleInWindow();
		fHideLevel++;
		fWindow->_ViewGeometryChanged(this);
		// The focus does not stay on a view that cannot be seen.
		BView* focus = fWindow->CurrentFocus();
		// Climbs from the focus view, so the focus is also dropped when it lies on a descendant of
		// the view being hidden.
		for (BView* view = focus; view != nullptr; view = view->fParent) {
			if (view == this) {
				focus->MakeFocus(false);
				break;
			}
		}
		if (area.IsValid())
			fWindow->_Invalidate(area);
		return;
	}
	fHideLevel++;
}

bool BView::IsHidden() const
{
	for (const BView* view = this; view != nullptr; view = view->fParent) {
		if (view->fHideLevel > 0)
			return true;
	}
	return false;
}

// Ignores the hiding of lookingFrom and of the views above it. If lookingFrom is not an ancestor
// the walk goes to the top, and asked from the view itself the answer is false.
bool BView::IsHidden(const BView* lookingFrom) const
{
	for (const BView* view = this; view != nullptr && view != lookingFrom; view = view->fParent) {
		if (view->fHideLevel > 0)
			return true;
	}
	return false;
}

// --- Drawing state -------------------------------------------------------------------------

void BView::SetViewColor(rgb_color color)
{
	// Just stored, without a repaint. A caller that wants the new colour seen at once calls
	// Invalidate.
	fViewColor = color;
}

void BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetViewColor(make_color(red, green, blue, alpha));
}

void BView::SetHighColor(rgb_color color)
{
	fHighColor = color;
}

void BView::SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetHighColor(make_color(red, green, blue, alpha));
}

void BView::SetLowColor(rgb_color color)
{
	fLowColor = color;
}

void BView::SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetLowColor(make_color(red, green, blue, alpha));
}

void BView::SetDrawingMode(drawing_mode mode)
{
	fDrawingMode = mode;
}

void BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
	fAlphaSource = srcAlpha;
	fAlphaFunction = alphaFunc;
}

void BView::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const
{
	if (srcAlpha != nullptr)
		*srcAlpha = fAlphaSource;
	if (alphaFunc != nullptr)
		*alphaFunc = fAlphaFunction;
}

void BView::SetPenSize(float size)
{
	// Negative sizes and NaN become 0, which _Paint later draws as 1.
	fPenSize = size > 0 ? size : 0.0f;
}

void BView::MovePenTo(BPoint point)
{
	fPenLocation = point;
}

void BView::MovePenTo(float x, float y)
{
	fPenLocation.Set(x, y);
}

void BView::MovePenBy(float x, float y)
{
	fPenLocation += BPoint(x, y);
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	if (mask == B_FONT_ALL) {
		fFont = *font;
		return;
	}
	// The face goes along with the style, so it is copied here even without B_FONT_FACE in the
	// mask.
	if (mask & B_FONT_FAMILY_AND_STYLE) {
		font_family family;
		font_style style;
		font->GetFamilyAndStyle(&family, &style);
		std::memcpy(fFont.fFont.family, font->fFont.family, sizeof(fFont.fFont.family));
		std::memcpy(fFont.fFont.style, font->fFont.style, sizeof(fFont.fFont.style));
		fFont.fFont.face = font->Face();
	}
	if (mask & B_FONT_SIZE)
		fFont.SetSize(font->Size());
	if (mask & B_FONT_SHEAR)
		fFont.SetShear(font->Shear());
	if (mask & B_FONT_ROTATION)
		fFont.SetRotation(font->Rotation());
	if (mask & B_FONT_SPACING)
		fFont.SetSpacing(font->Spacing());
	if (mask & B_FONT_ENCODING)
		fFont.SetEncoding(font->Encoding());
	if (mask & B_FONT_FACE)
		fFont.SetFace(font->Face());
	if (mask & B_FONT_FLAGS)
		fFont.SetFlags(font->Flags());
	if (mask & B_FONT_FALSE_BOLD_WIDTH)
		fFont.SetFalseBoldWidth(font->FalseBoldWidth());
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fFont;
}

void BView::SetFontSize(float size)
{
	fFont.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	fFont.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return fFont.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const
{
	return fFont.StringWidth(string, length);
}

void BView::PushState()
{
	// The clip is copied because ConstrainClippingRegion deletes the current one. The live values
	// stay as they are, so drawing continues unchanged after a push.
	State* state = new State{fHighColor, fLowColor, fDrawingMode, fAlphaSource, fAlphaFunction,
		fPenSize, fPenLocation, fFont, fUserClip != nullptr ? new BRegion(*fUserClip) : nullptr,
		fStateStack};
	fStateStack = state;
}

void BView::PopState()
{
	State* state = fStateStack;
	// A pop without a matching push does nothing.
	if (state == nullptr)
		return;
	fStateStack = state->previous;
	fHighColor = state->highColor;
	fLowColor = state->lowColor;
	fDrawingMode = state->drawingMode;
	fAlphaSource = state->alphaSource;
	fAlphaFunction = state->alphaFunction;
	fPenSize = state->penSize;
	fPenLocation = state->penLocation;
	fFont = state->font;
	// The saved clip moves to fUserClip rather than being copied, so deleting the state must not
	// free it. The window is told below because the clipping may have changed.
	delete fUserClip;
	fUserClip = state->clip;
	delete state;
	if (fWindow != nullptr)
		fWindow->_ViewGeometryChanged(this);
}

// --- Drawing --------------------------------------------------------------------------------

display_paint BView::_Paint(const ::pattern& pattern) const
{
	// Takes the values at the time of the call; a colour or mode set later affects later drawing
	// calls.
	display_paint paint;
	paint.high = {fHighColor.red, fHighColor.green, fHighColor.blue, fHighColor.alpha};
	paint.low = {fLowColor.red, fLowColor.green, fLowColor.blue, fLowColor.alpha};
	paint.mode = fDrawingMode;
	paint.alphaSource = fAlphaSource;
	paint.alphaFunction = fAlphaFunction;
	paint.penSize = fPenSize > 0 ? fPenSize : 1.0f;
	std::memcpy(paint.pattern, pattern.data, sizeof(paint.pattern));
	return paint;
}

// Changes the type alone. The coordinates stay the view's own, with no origin added.
display_rect BView::_ToSurface(BRect rect) const
{
	return display_rect{rect.left, rect.top, rect.right, rect.bottom};
}

// Has to succeed before fWindow->fSurface is used. False means there is no window or it declined,
// and the caller leaves without drawing.
bool BView::_BeginDrawing()
{
	return fWindow != nullptr && fWindow->_PrepareDrawing(this);
}

void BView::StrokeLine(BPoint toPoint, ::pattern pattern)
{
	StrokeLine(fPenLocation, toPoint, pattern);
}

void BView::StrokeLine(BPoint start, BPoint end, ::pattern pattern)
{
	// The pen moves even if nothing can be drawn, so a chain of StrokeLine(toPoint) calls goes on
	// from the right place.
	fPenLocation = end;
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->StrokeLine({start.x, start.y}, {end.x, end.y}, _Paint(pattern));
}

void BView::StrokeRect(BRect rect, ::pattern pattern)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->StrokeRect(_ToSurface(rect), _Paint(pattern));
}

void BView::FillRect(BRect rect, ::pattern pattern)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->FillRect(_ToSurface(rect), _Paint(pattern));
}

void BView::FillRegion(BRegion* region, ::pattern pattern)
{
	if (region == nullptr || !_BeginDrawing())
		return;
	display_paint paint = _Paint(pattern);
	for (int32 i = 0; i < region->CountRects(); i++)
		fWindow->fSurface->FillRect(_ToSurface(region->RectAt(i)), paint);
}

void BView::InvertRect(BRect rect)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->InvertRect(_ToSurface(rect));
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, ::pattern pattern)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->StrokeRoundRect(_ToSurface(rect), xRadius, yRadius, _Paint(pattern));
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, ::pattern pattern)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->FillRoundRect(_ToSurface(rect), xRadius, yRadius, _Paint(pattern));
}

void BView::StrokeEllipse(BRect rect, ::pattern pattern)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->StrokeEllipse(_ToSurface(rect), _Paint(pattern));
}

void BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, ::pattern pattern)
{
	// A centre of (50, 40) with radii 10 and 5 gives the rectangle (40, 35, 60, 45). The other
	// centre variants work the same way.
	StrokeEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
		center.y + yRadius), pattern);
}

void BView::FillEllipse(BRect rect, ::pattern pattern)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->FillEllipse(_ToSurface(rect), _Paint(pattern));
}

void BView::FillEllipse(BPoint center, float xRadius, float yRadius, ::pattern pattern)
{
	FillEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
		center.y + yRadius), pattern);
}

void BView::StrokeArc(BRect rect, float startAngle, float arcAngle, ::pattern pattern)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->StrokeArc(_ToSurface(rect), startAngle, arcAngle, _Paint(pattern));
}

void BView::StrokeArc(BPoint center, float xRadius, float yRadius, float startAngle,
	float arcAngle, ::pattern pattern)
{
	StrokeArc(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
		center.y + yRadius), startAngle, arcAngle, pattern);
}

void BView::FillArc(BRect rect, float startAngle, float arcAngle, ::pattern pattern)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->FillArc(_ToSurface(rect), startAngle, arcAngle, _Paint(pattern));
}

void BView::FillArc(BPoint center, float xRadius, float yRadius, float startAngle,
	float arcAngle, ::pattern pattern)
{
	FillArc(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
		center.y + yRadius), startAngle, arcAngle, pattern);
}

void BView::StrokeTriangle(BPoint first, BPoint second, BPoint third, ::pattern pattern)
{
	BPoint points[] = {first, second, third};
	StrokePolygon(points, 3, true, pattern);
}

void BView::FillTriangle(BPoint first, BPoint second, BPoint third, ::pattern pattern)
{
	BPoint points[] = {first, second, third};
	FillPolygon(points, 3, pattern);
}

void BView::StrokePolygon(const BPoint* points, int32 count, bool closed, ::pattern pattern)
{
	// A line needs two points. The arguments are checked before _BeginDrawing, so a bad call does
	// not prepare the window for nothing.
	if (points == nullptr || count < 2 || !_BeginDrawing())
		return;
	std::vector<display_point> converted(static_cast<size_t>(count));
	for (int32 i = 0; i < count; i++)
		converted[static_cast<size_t>(i)] = {points[i].x, points[i].y};
	fWindow->fSurface->StrokePolygon(converted.data(), count, closed, _Paint(pattern));
}

void BView::FillPolygon(const BPoint* points, int32 count, ::pattern pattern)
{
	// Fewer than three points enclose no area.
	if (points == nullptr || count < 3 || !_BeginDrawing())
		return;
	std::vector<display_point> converted(static_cast<size_t>(count));
	for (int32 i = 0; i < count; i++)
		converted[static_cast<size_t>(i)] = {points[i].x, points[i].y};
	fWindow->fSurface->FillPolygon(converted.data(), count, _Paint(pattern));
}

void BView::BeginLineArray(int32 count)
{
	// An array begun earlier and not ended is dropped undrawn. The count just reserves room, and
	// more lines than that may be added.
	delete fLineArray;
	fLineArray = new LineArray;
	if (count > 0)
		fLineArray->lines.reserve(static_cast<size_t>(count));
}

void BView::AddLine(BPoint start, BPoint end, rgb_color color)
{
	// Without BeginLineArray the line is ignored.
	if (fLineArray != nullptr)
		fLineArray->lines.push_back({start, end, color});
}

void BView::EndLineArray()
{
	if (fLineArray == nullptr)
		return;
	// Taken out of the member first, so the array is freed on the early return too and the next
	// batch starts empty.
	std::unique_ptr<LineArray> array(fLineArray);
	fLineArray = nullptr;
	if (!_BeginDrawing())
		return;
	display_paint paint = _Paint(B_SOLID_HIGH);
	for (const LineArray::Line& line : array->lines) {
		// Just the colour comes from the line; mode, blending and pen size are the view's at the
		// time of EndLineArray.
		paint.high = {line.color.red, line.color.green, line.color.blue, line.color.alpha};
		fWindow->fSurface->StrokeLine({line.start.x, line.start.y}, {line.end.x, line.end.y},
			paint);
	}
}

void BView::DrawString(const char* string, escapement_delta* delta)
{
	DrawString(string, fPenLocation, delta);
}

void BView::DrawString(const char* string, BPoint location, escapement_delta* delta)
{
	if (string == nullptr)
		return;
	DrawString(string, static_cast<int32>(std::strlen(string)), location, delta);
}

void BView::DrawString(const char* string, int32 length, escapement_delta* delta)
{
	DrawString(string, length, fPenLocation, delta);
}

void BView::DrawString(const char* string, int32 length, BPoint location, escapement_delta*)
{
	if (string == nullptr || length <= 0)
		return;
	// Stops at the terminator if that comes before the given length: "abc" with a length of 10
	// draws 3 bytes.
	length = static_cast<int32>(strnlen(string, static_cast<size_t>(length)));
	float advance;
	if (_BeginDrawing()) {
		advance = fWindow->fSurface->DrawString(string, length, {location.x, location.y},
			fFont.DisplayFont(), _Paint(B_SOLID_HIGH));
	} else {
		// Text that cannot be drawn is still measured, so the pen ends up past it as though it had
		// been.
		advance = fFont.StringWidth(string, length);
	}
	fPenLocation.Set(location.x + advance, location.y);
}

void BView::DrawChar(char character)
{
	// A single byte without a terminator, which works because the length of 1 keeps DrawString
	// from reading further.
	DrawString(&character, 1);
}

void BView::DrawChar(char character, BPoint location)
{
	DrawString(&character, 1, location);
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, fPenLocation);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr)
		return;
	BRect bounds = bitmap->Bounds();
	// The destination has the bitmap's own size, so the picture is not scaled.
	DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destRect)
{
	if (bitmap == nullptr)
		return;
	DrawBitmap(bitmap, bitmap->Bounds(), destRect);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect sourceRect, BRect destRect)
{
	if (bitmap == nullptr || bitmap->InitCheck() != B_OK || !_BeginDrawing())
		return;
	// On a screen of twice the density (or more), the picture drawn at that
	// density, where the bitmap has it.
	if (fWindow->fScale >= 1.5f && bitmap->DoubleScale() != nullptr) {
		const BBitmap* doubled = bitmap->DoubleScale();
		// Edges are inclusive, hence the + 1: 16 pixels from 0 to 15 become 32 from 0 to 31, where
		// plain doubling would end at 30 and lose the last one.
		BRect source(sourceRect.left * 2, sourceRect.top * 2, sourceRect.right * 2 + 1,
			sourceRect.bottom * 2 + 1);
		// The destination stays in the view's units while the source has twice the pixels, so the
		// scaled flag is set.
		fWindow->fSurface->DrawPixels(doubled->DisplayPixels(), _ToSurface(source),
			_ToSurface(destRect), _Paint(B_SOLID_HIGH), true);
		return;
	}
	bool scaled = sourceRect.Width() != destRect.Width()
		|| sourceRect.Height() != destRect.Height();
	fWindow->fSurface->DrawPixels(bitmap->DisplayPixels(), _ToSurface(sourceRect),
		_ToSurface(destRect), _Paint(B_SOLID_HIGH), scaled);
}

void BView::DrawTextLayout(const DisplayTextLayout& layout, BPoint where,
	int32 selectionStart, int32 selectionEnd, rgb_color selectionBackground,
	const rgb_color* selectionText)
{
	if (!_BeginDrawing())
		return;
	display_color background = {selectionBackground.red, selectionBackground.green,
		selectionBackground.blue, selectionBackground.alpha};
	display_color text;
	// The selected text is drawn opaque, whatever alpha was given. Without a colour, text stays
	// unset and a null pointer is passed below instead.
	if (selectionText != nullptr)
		text = {selectionText->red, selectionText->green, selectionText->blue, 255};
	// Lines outside what is drawn now are skipped.
	BRect area = fWindow->fDrawingClipFrame.OffsetByCopy(-_WindowOrigin());
	// Moved from window to view coordinates, to match where. If the area is invalid, no clip is
	// passed.
	display_rect clip = {area.left, area.top, area.right, area.bottom};
	layout.Draw(*fWindow->fSurface, {where.x, where.y}, selectionStart, selectionEnd, background,
		selectionText != nullptr ? &text : nullptr, area.IsValid() ? &clip : nullptr);
}

void BView::CopyBits(BRect source, BRect dest)
{
	if (!_BeginDrawing())
		return;
	fWindow->fSurface->CopyRect(_ToSurface(source), _ToSurface(dest));
}

// --- Clipping ----------------------------------------------------------------------------------

void BView::ConstrainClippingRegion(BRegion* region)
{
	delete fUserClip;
	// The view keeps a copy, so the region stays the caller's. Null removes the clip.
	fUserClip = region != nullptr ? new BRegion(*region) : nullptr;
	if (fWindow != nullptr)
		fWindow->_ViewGeometryChanged(this);
}

void BView::ClipToRect(BRect rect)
{
	BRegion region(rect);
	// Can narrow the clip but not widen it. The old clip is used here before
	// ConstrainClippingRegion deletes it. PushState before and PopState after restore the wider
	// one.
	if (fUserClip != nullptr)
		region.IntersectWith(fUserClip);
	ConstrainClippingRegion(&region);
}

void BView::GetClippingRegion(BRegion* region) const
{
	if (region == nullptr)
		return;
	// In the view's own coordinates. Clipping by ancestors is not included.
	region->Set(Bounds());
	if (fUserClip != nullptr)
		region->IntersectWith(fUserClip);
}

// --- Updates --------------------------------------------------------------------------------------

void BView::Invalidate()
{
	Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || !rect.IsValid())
		return;
	// The rectangle comes in the view's coordinates. What is scrolled out, cut off by a parent or
	// hidden falls away here and asks for no repaint.
	BRect area = rect.OffsetByCopy(_WindowOrigin()) & _VisibleInWindow();
	if (area.IsValid())
		fWindow->_Invalidate(area);
}

void BView::Flush() const
{
	if (fWindow != nullptr)
		fWindow->Flush();
}

void BView::Sync() const
{
	if (fWindow != nullptr)
		fWindow->Sync();
}

// --- Input --------------------------------------------------------------------------------------------

void BView::GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue)
{
	BPoint where;
	uint32 held = 0;
	if (fWindow != nullptr) {
		// While a mouse message is handled, its own position and buttons are given, so they agree
		// with the event even if the pointer has moved on. Otherwise the display server is asked
		// for the present state.
		if (checkMessageQueue && fWindow->fInMouseMessage) {
			where = fWindow->fMouseMessageWhere;
			held = fWindow->fMouseMessageButtons;
		} else {
			display_pointer pointer;
			if (DisplayServer::GetPointer(fWindow->DisplayWindow(), &pointer) == kDisplayOK) {
				where.Set(pointer.x, pointer.y);
				held = pointer.buttons;
			}
		}
		where -= _WindowOrigin();
	}
	if (location != nullptr)
		*location = where;
	if (buttons != nullptr)
		*buttons = held;
}

status_t BView::SetEventMask(uint32 mask, uint32 options)
{
	fEventMask = mask;
	fEventOptions = options;
	return B_OK;
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 options)
{
	// Unlike SetEventMask this needs a window, since the grab is kept there. A mask without
	// B_POINTER_EVENTS leaves an existing grab as it is.
	if (fWindow == nullptr)
		return B_ERROR;
	fMouseEventMask = mask;
	if (mask & B_POINTER_EVENTS)
		fWindow->fMouseGrabView = this;
	return B_OK;
}

// The default gives one text for the whole view and ignores the point; an override can vary it by
// place. On false the caller's string is left unchanged, and on true text must not be null.
bool BView::GetToolTipAt(BPoint, BString* text)
{
	if (fToolTip.Length() == 0)
		return false;
	*text = fToolTip;
	return true;
}

void BView::MakeFocus(bool focus)
{
	// Giving up the focus works just for the view that has it, so MakeFocus(false) cannot take it
	// from another one.
	if (fWindow == nullptr)
		return;
	if (focus) {
		if (fWindow->fFocus != this)
			fWindow->_SetFocus(this);
	} else if (fWindow->fFocus == this) {
		fWindow->_SetFocus(nullptr);
	}
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->fFocus == this;
}

BScrollBar* BView::ScrollBar(orientation direction) const
{
	// The direction is used as an array index, so other values are turned away first.
	if (direction != B_HORIZONTAL && direction != B_VERTICAL)
		return nullptr;
	return fScrollBar[direction];
}

// --- Accessibility ---------------------------------------------------------------

void BView::GetAccessibleNode(display_accessible_node*) const {}

// By default just a focus request to a navigable view is carried out. False tells the caller that
// the action was not handled; an override can call this for the requests it does not know.
bool BView::AccessibleActionRequested(const display_accessible_action& action)
{
	if (action.request == kAccessibleDoFocus && (Flags() & B_NAVIGABLE)) {
		MakeFocus(true);
		return true;
	}
	return false;
}
