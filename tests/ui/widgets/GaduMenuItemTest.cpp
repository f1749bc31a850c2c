// GaduMenuItem in a real pop-up menu on the offscreen display: every item
// 20 pixels high whatever the font, the icon in its rectangle, the label 25
// pixels right of the item's left edge with and without icon, and the icon
// left alive when the menu goes.

#include "ui/widgets/GaduMenuItem.h"

#include "tests/platform/interface/InterfaceTestSupport.h"

#include <Font.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuTesting.h>
#include <PopUpMenu.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>


namespace {

std::atomic<int> sIconsDestroyed{0};

// A solid opaque 18 x 16 icon that counts its destruction.
class Icon : public BBitmap {
public:
	Icon(uint8 red, uint8 green, uint8 blue)
		:
		BBitmap(BRect(0, 0, 17, 15), B_RGBA32)
	{
		uint8* bits = static_cast<uint8*>(Bits());
		for (int32 i = 0; i < BitsLength(); i += 4) {
			bits[i] = blue;
			bits[i + 1] = green;
			bits[i + 2] = red;
			bits[i + 3] = 255;
		}
	}
	~Icon() override { sIconsDestroyed++; }
};

// Opens the protected hooks for the test.
class ProbeItem : public GaduMenuItem {
public:
	using GaduMenuItem::GaduMenuItem;
	void ContentSize(float* width, float* height) { GetContentSize(width, height); }
};

class PlainProbe : public BMenuItem {
public:
	using BMenuItem::BMenuItem;
	void ContentSize(float* width, float* height) { GetContentSize(width, height); }
};

const rgb_color kIconColor = make_color(200, 20, 20);

#define ASSERT_TRUE_OR_NULL(condition) \
	do { \
		if (!(condition)) { \
			ADD_FAILURE() << #condition; \
			return nullptr; \
		} \
	} while (false)



class GaduMenuItemTest : public WindowFixture {
protected:
	void SetUp() override
	{
		fWindow = Open(new BWindow(BRect(100, 100, 399, 299), "Status", B_TITLED_WINDOW, 0));
		ShowAndWait(fWindow);
	}

	void TearDown() override
	{
		EXPECT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
		WindowFixture::TearDown();
	}

	// Opens the menu beside the window and returns its window, drawn.
	BWindow* OpenMenu(BPopUpMenu* menu)
	{
		ASSERT_TRUE_OR_NULL(fWindow->Lock());
		menu->Go(fWindow->ConvertToScreen(BPoint(20, 20)), false, true, true);
		fWindow->Unlock();
		BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu);
		if (menuWindow != nullptr)
			EXPECT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);
		return menuWindow;
	}

	void CloseMenu(BWindow* menuWindow)
	{
		ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1b"), B_OK);
		ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	}

	// The leftmost column, from the item's left edge, where something other
	// than the menu background is drawn in the item's row outside `skip`.
	static int32 LeftmostInk(const std::unique_ptr<BBitmap>& frame, BRect item, BRect skip)
	{
		rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
		for (int32 x = int32(item.left); x <= int32(item.right); x++) {
			for (int32 y = int32(item.top); y <= int32(item.bottom); y++) {
				if (skip.Contains(BPoint(x, y)))
					continue;
				if (Pixel(frame, x, y) != background)
					return x - int32(item.left);
			}
		}
		return -1;
	}

	BWindow* fWindow = nullptr;
};

}	// namespace


TEST_F(GaduMenuItemTest, ContentSize_IsTwentyHighWithTheLabelsWidthWhateverTheFont)
{
	for (float size : {9.0f, 12.0f, 30.0f}) {
		SCOPED_TRACE(size);
		BMenu menu("sizes");
		BFont font(be_plain_font);
		font.SetSize(size);
		menu.SetFont(&font);
		auto* withIcon = new ProbeItem(new Icon(1, 2, 3), "Be right back", nullptr);
		auto* withoutIcon = new ProbeItem(nullptr, "Be right back", nullptr);
		auto* plain = new PlainProbe("Be right back", nullptr);
		menu.AddItem(withIcon);
		menu.AddItem(withoutIcon);
		menu.AddItem(plain);

		float plainWidth = 0;
		float plainHeight = 0;
		plain->ContentSize(&plainWidth, &plainHeight);
		for (ProbeItem* item : {withIcon, withoutIcon}) {
			float width = -1;
			float height = -1;
			item->ContentSize(&width, &height);
			EXPECT_EQ(height, 20);
			EXPECT_EQ(width, plainWidth);
		}
		delete const_cast<BBitmap*>(withIcon->Icon());
	}
}


TEST_F(GaduMenuItemTest, Draw_PutsTheIconInItsRectangleAndTheLabel25PixelsIn)
{
	BPopUpMenu* menu = new BPopUpMenu("change_status", false, false);
	Icon* icon = new Icon(kIconColor.red, kIconColor.green, kIconColor.blue);
	char label[] = "Available";
	menu->AddItem(new GaduMenuItem(icon, label, new BMessage('0019')));
	menu->AddItem(new GaduMenuItem(nullptr, label, new BMessage('0019')));
	PlainProbe* plain = new PlainProbe("Plain", new BMessage('0019'));
	menu->AddItem(plain);
	// The item keeps its own copy of the label.
	std::strcpy(label, "Changed!!");

	BWindow* menuWindow = OpenMenu(menu);
	ASSERT_NE(menuWindow, nullptr);
	std::unique_ptr<BBitmap> frame = Capture(menuWindow);
	ASSERT_TRUE(frame);
	BRect rows[2];
	BPoint origin;
	float margins = 0;	// above and below the content of every item
	{
		BAutolock lock(menuWindow);
		rows[0] = menu->ItemAt(0)->Frame();
		rows[1] = menu->ItemAt(1)->Frame();
		origin = menu->Frame().LeftTop();
		float plainWidth;
		float plainHeight;
		plain->ContentSize(&plainWidth, &plainHeight);
		margins = plain->Frame().Height() + 1 - plainHeight;
		EXPECT_STREQ(menu->ItemAt(0)->Label(), "Available");
	}
	for (BRect& row : rows)
		row.OffsetBy(origin);
	CloseMenu(menuWindow);

	for (const BRect& row : rows)
		EXPECT_EQ(row.Height() + 1, 20 + margins);

	// The icon fills (left + 2, top + 2) to (left + 20, top + 18).
	BRect iconRect(rows[0].left + 2, rows[0].top + 2, rows[0].left + 20, rows[0].top + 18);
	EXPECT_EQ(Pixel(frame, int32(iconRect.left), int32(iconRect.top)), kIconColor);
	EXPECT_EQ(Pixel(frame, int32(iconRect.right), int32(iconRect.bottom)), kIconColor);
	EXPECT_EQ(Pixel(frame, int32(iconRect.left) + 9, int32(iconRect.top) + 8), kIconColor);
	EXPECT_NE(Pixel(frame, int32(iconRect.left) - 1, int32(iconRect.top) + 8), kIconColor);
	EXPECT_NE(Pixel(frame, int32(iconRect.right) + 1, int32(iconRect.top) + 8), kIconColor);
	EXPECT_NE(Pixel(frame, int32(iconRect.left) + 9, int32(iconRect.bottom) + 1), kIconColor);

	// The same label at the same place in both rows, starting 25 pixels in
	// (plus the first letter's own side bearing of a pixel or so).
	BRect noIcon = iconRect.OffsetByCopy(0, rows[1].top - rows[0].top);
	int32 withIconInk = LeftmostInk(frame, rows[0], iconRect);
	int32 withoutIconInk = LeftmostInk(frame, rows[1], BRect());
	EXPECT_GE(withIconInk, 25);
	EXPECT_LE(withIconInk, 27);
	EXPECT_EQ(withoutIconInk, withIconInk);
	// No icon: nothing at all in its place.
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	EXPECT_EQ(Pixel(frame, int32(noIcon.left) + 9, int32(noIcon.top) + 8), background);

	// The label sits on the baseline 16 pixels below the item's top.
	int32 lowestInk = -1;
	for (int32 y = int32(rows[1].top); y <= int32(rows[1].bottom); y++) {
		for (int32 x = int32(rows[1].left) + 25; x < int32(rows[1].left) + 40; x++) {
			if (Pixel(frame, x, y) != background)
				lowestInk = y - int32(rows[1].top);
		}
	}
	EXPECT_GE(lowestInk, 13);
	EXPECT_LE(lowestInk, 16);

	int destroyedBefore = sIconsDestroyed.load();
	delete menu;
	EXPECT_EQ(sIconsDestroyed.load(), destroyedBefore) << "the item deleted a borrowed icon";
	delete icon;
	EXPECT_EQ(sIconsDestroyed.load(), destroyedBefore + 1);
}
