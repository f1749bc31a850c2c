#pragma once

// BitmapView: shows one named bitmap of the application's resources,
// centred at its natural size on a white (or the parent's) background. The
// preferences window shows the logo with it.
//
// Lives on its window's thread. It borrows the resource set and owns the
// bitmap it loaded (null when the name did not load), which it deletes.

#include <Rect.h>
#include <View.h>

class BBitmap;
class BResources;


class BitmapView : public BView {
public:
	// bitmapName chooses the bitmap; the view itself is named "bitmap_view".
	BitmapView(BRect frame, const char* bitmapName, BResources* resources);
	~BitmapView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;

	BBitmap* GetBitmap(const char* name);

	const BBitmap* Bitmap() const { return fBitmap; }
	// The bitmap's bounds, or (0, 0, -1, -1) without a bitmap.
	BRect BitmapBounds() const { return fBitmapBounds; }
	// Where Draw puts the bitmap, in the view's coordinates.
	BRect DestinationRect() const;

private:
	BResources* fResources;
	BBitmap* fBitmap;
	BRect fBitmapBounds;
};
