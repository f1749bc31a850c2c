/*
 * Loads four bitmaps once at construction and draws them as a vertical strip, all or none. A null
 * resource set skips the loading, so the pointers stay null and Draw() returns before painting;
 * the destructor deletes whatever was loaded.
 */
#include "ui/dialogs/IconsView.h"

#include "ui/widgets/ResourceBitmap.h"

#include <Bitmap.h>
#include <Window.h>


IconsView::IconsView(BRect frame, BResources* resources)
	:
	BView(frame, "IconsView", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW),
	fResources(resources),
	fOnline(nullptr),
	fBusy(nullptr),
	fInvisible(nullptr),
	fOffline(nullptr)
{
	if (fResources != nullptr) {
		fOnline = GetBitmap("online_d");
		fBusy = GetBitmap("busy_d");
		fInvisible = GetBitmap("invisible_d");
		fOffline = GetBitmap("offline_d");
	}
}


IconsView::~IconsView()
{
	delete fOnline;
	delete fBusy;
	delete fInvisible;
	delete fOffline;
}


void
IconsView::AttachedToWindow()
{
	if (Parent() != nullptr)
		SetViewColor(Parent()->ViewColor());
	else
		SetViewColor(255, 255, 255, 255);
}


void
IconsView::Draw(BRect updateRect)
{
	if (fOnline == nullptr || fBusy == nullptr || fInvisible == nullptr || fOffline == nullptr)
		return;
	// The window lock nests, so it can be taken again when the window's thread already holds it
	// for drawing; a successful Lock() needs the matching Unlock() at the end.
	if (Window() == nullptr || !Window()->Lock())
		return;
	SetDrawingMode(B_OP_ALPHA);
	SetLowColor(255, 255, 255, 0);
	DrawBitmap(fOnline, IconPosition(0));
	DrawBitmap(fBusy, IconPosition(1));
	DrawBitmap(fInvisible, IconPosition(2));
	DrawBitmap(fOffline, IconPosition(3));
	Window()->Unlock();
}


BBitmap*
IconsView::GetBitmap(const char* name)
{
	return GetResourceBitmap(fResources, name);
}


const BBitmap*
IconsView::Icon(int32 index) const
{
	switch (index) {
		case 0: return fOnline;
		case 1: return fBusy;
		case 2: return fInvisible;
		case 3: return fOffline;
	}
	return nullptr;
}


BPoint
IconsView::IconPosition(int32 index)
{
	// Index 0 lies at (5, 5) and index 3 at (5, 65).
	return BPoint(5, 5 + 20 * index);
}
