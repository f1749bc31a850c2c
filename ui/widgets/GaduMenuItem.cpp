/*
 * Replaces the height and drawing of a standard menu item so that an icon fits before the text.
 */
#include "GaduMenuItem.h"

#include <Bitmap.h>
#include <Menu.h>


GaduMenuItem::GaduMenuItem(BBitmap* bitmap, const char* label, BMessage* message)
	:
	BMenuItem(label, message, 0, 0),
	fIcon(bitmap),
	fLabel(label)
{
}


GaduMenuItem::~GaduMenuItem()
{
	// The icon is borrowed.
}


void
GaduMenuItem::GetContentSize(float* width, float* height)
{
	BMenuItem::GetContentSize(width, height);
	if (height != nullptr)
		*height = 20;
}


void
GaduMenuItem::DrawContent()
{
	BMenu* menu = Menu();
	if (menu == nullptr)
		return;
	BRect frame = Frame();
	BRect iconRect(frame.left + 2, frame.top + 2, frame.left + 20, frame.top + 18);

	// Alpha mode lets the menu's background show through the icon's transparent pixels.
	menu->SetDrawingMode(B_OP_ALPHA);
	menu->SetLowColor(0, 0, 0, 255);
	if (fIcon != nullptr)
		menu->DrawBitmap(fIcon, iconRect);

	menu->SetDrawingMode(B_OP_OVER);
	// The pen marks the text's baseline: 16 of 20 pixels down leaves 4 for descenders.
	menu->MovePenTo(frame.left + 25, frame.top + 16);
	menu->DrawString(fLabel.String());
}
