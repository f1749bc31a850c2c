/*
 * Shows one of two pictures, depending on whether the pointer is over the view, and follows a
 * mouse press to its release. MouseDown notes whether the press began inside, and MouseUp uses
 * that to judge the release.
 */
#include "IconControl.h"

#include <Bitmap.h>
#include <Window.h>


IconControl::IconControl(BRect frame, const char* name, BBitmap* normal, BBitmap* hover,
	BMessage* message)
	:
	BView(frame, name, B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE),
	fMessage(message),
	fNormalPicture(normal),
	fHoverPicture(hover),
	fPressed(false),
	fHover(false),
	fReleasedInside(false)
{
	// Pointer events arrive even from outside the view. That is how the hover state gets cleared
	// when the pointer leaves, and why each mouse handler tests the position itself.
	SetEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
}


IconControl::~IconControl()
{
	// The control owns both pictures, so a caller must not delete them or share them with another
	// control.
	delete fNormalPicture;
	delete fHoverPicture;
}


void
IconControl::MessageReceived(BMessage* message)
{
	BView::MessageReceived(message);
}


void
IconControl::AttachedToWindow()
{
	if (Parent() != nullptr)
		SetViewColor(Parent()->ViewColor());
	else
		SetViewColor(100, 100, 100, 255);
}


bool
IconControl::_Contains(BPoint point) const
{
	// The edges count as inside.
	BRect bounds = Bounds();
	return point.x >= bounds.left && point.x <= bounds.right
		&& point.y >= bounds.top && point.y <= bounds.bottom;
}


void
IconControl::Draw(BRect updateRect)
{
	SetDrawingMode(B_OP_ALPHA);
	SetLowColor(255, 255, 255, 0);
	SetViewColor(B_TRANSPARENT_32_BIT);
	if (Window() == nullptr || !Window()->Lock())
		return;
	BBitmap* picture = fHover ? fHoverPicture : fNormalPicture;
	if (picture != nullptr)
		DrawBitmap(picture, PenLocation());
	Window()->Unlock();
}


void
IconControl::MouseDown(BPoint where)
{
	BPoint location;
	uint32 buttons = 0;
	GetMouse(&location, &buttons, true);
	fPressed = _Contains(location);
	fReleasedInside = false;
}


void
IconControl::MouseUp(BPoint where)
{
	BPoint location;
	uint32 buttons = 0;
	GetMouse(&location, &buttons, true);
	// A press that began outside and is released inside leaves fReleasedInside false.
	if (fPressed)
		fReleasedInside = _Contains(location);
	fPressed = false;
}


void
IconControl::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	fHover = _Contains(where);
	// Redrawn at once, not through an invalidation.
	Draw(Bounds());
}
