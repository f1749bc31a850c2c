/*
 * Loads a bitmap once, in the constructor, and keeps its bounds, from which each draw works out
 * the target rectangle.
 */
#include "BitmapView.h"

#include "ResourceBitmap.h"

#include <Bitmap.h>
#include <Window.h>

#include <cstdio>


BitmapView::BitmapView(BRect frame, const char* bitmapName, BResources* resources)
	:
	BView(frame, "bitmap_view", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW),
	fResources(resources),
	fBitmap(nullptr),
	fBitmapBounds(0, 0, -1, -1)
{
	SetViewColor(255, 255, 255, 255);
	fBitmap = GetBitmap(bitmapName);
	if (fBitmap != nullptr) {
		fprintf(stderr, " bitmap ok\n");
		fBitmapBounds = fBitmap->Bounds();
	}
}


BitmapView::~BitmapView()
{
	delete fBitmap;
}


void
BitmapView::AttachedToWindow()
{
	// The parent is known only once the view is attached, so the constructor's white is replaced
	// here.
	if (Parent() != nullptr)
		SetViewColor(Parent()->ViewColor());
	else
		SetViewColor(255, 255, 255, 255);
}


BRect
BitmapView::DestinationRect() const
{
	BRect bounds = Bounds();
	// In a view 199 wide, a bitmap 99 wide gets x = 50 and right edge 149, so its width stays 99
	// and nothing is scaled.
	float x = (bounds.Width() - fBitmapBounds.Width()) / 2;
	float y = (bounds.Height() - fBitmapBounds.Height()) / 2;
	return BRect(x, y, bounds.Width() - x, bounds.Height() - y);
}


void
BitmapView::Draw(BRect updateRect)
{
	if (fBitmap == nullptr || Window() == nullptr || !Window()->Lock())
		return;
	DrawBitmap(fBitmap, DestinationRect());
	// Window locks nest, so this undoes just the Lock() above.
	Window()->Unlock();
}


BBitmap*
BitmapView::GetBitmap(const char* name)
{
	return GetResourceBitmap(fResources, name);
}
