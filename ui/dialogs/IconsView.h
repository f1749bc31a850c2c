#pragma once

// IconsView: the strip of the four with-description status icons that the
// status description dialog shows beside its radio buttons ("online_d",
// "busy_d", "invisible_d", "offline_d", one under the other, 20 pixels
// apart). When any of them did not load, the strip shows only its view
// colour.
//
// Lives on its dialog's thread. It borrows the resource set and owns the
// four bitmaps (null when not loaded), which it deletes.

#include <Rect.h>
#include <View.h>

class BBitmap;
class BResources;

class IconsView : public BView {
public:
	static constexpr int32 kIconCount = 4;

	IconsView(BRect frame, BResources* resources);
	~IconsView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;

	BBitmap* GetBitmap(const char* name);

	// The icon `index` (0: available ... 3: not available), or null.
	const BBitmap* Icon(int32 index) const;
	// Where Draw puts icon `index`, in the view's coordinates.
	static BPoint IconPosition(int32 index);

private:
	BResources* fResources;
	BBitmap* fOnline;
	BBitmap* fBusy;
	BBitmap* fInvisible;
	BBitmap* fOffline;
};
