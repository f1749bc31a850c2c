/*
 * Reads one screen's geometry from the display server when constructed and answers from that copy,
 * so later changes show up only in a new object.
 */
#include <Screen.h>

#include <DisplayServer.h>

BScreen::BScreen(screen_id id)
	:
	fID(id)
{
	_Read();
}

BScreen::BScreen(BWindow*)
	:
	fID(B_MAIN_SCREEN_ID)
{
	_Read();
}

void BScreen::_Read()
{
	display_screen screen = {};
	fValid = DisplayServer::GetScreen(fID.id, &screen) == kDisplayOK;
	if (!fValid)
		return;
	// The right and bottom edges are inclusive: a width of 1920 at x 0 ends at 1919.
	fFrame = BRect(screen.x, screen.y, screen.x + screen.width - 1, screen.y + screen.height - 1);
	fVisibleFrame = BRect(screen.availableX, screen.availableY,
		screen.availableX + screen.availableWidth - 1, screen.availableY + screen.availableHeight - 1);
	fScale = screen.scale;
	fDepth = screen.depth;
	fRefreshRate = screen.refreshRate;
}

status_t BScreen::SetToNext()
{
	// Tried on a temporary, so a failure leaves this object as it was.
	BScreen next(screen_id{fID.id + 1});
	if (!next.IsValid())
		return B_ERROR;
	*this = next;
	return B_OK;
}

color_space BScreen::ColorSpace() const
{
	return fDepth >= 24 ? B_RGB32 : B_RGB16;
}

status_t BScreen::GetMode(display_mode* mode) const
{
	if (mode == nullptr)
		return B_BAD_VALUE;
	if (!fValid)
		return B_ERROR;
	*mode = display_mode();
	uint16 width = static_cast<uint16>(fFrame.IntegerWidth() + 1);
	uint16 height = static_cast<uint16>(fFrame.IntegerHeight() + 1);
	mode->timing.h_display = width;
	mode->timing.v_display = height;
	mode->timing.h_total = width;
	mode->timing.v_total = height;
	// The totals equal the visible size, so no blanking is counted: 1920 x 1080 at 60 Hz gives
	// 124416.
	mode->timing.pixel_clock = static_cast<uint32>(width * height * fRefreshRate / 1000.0f);
	mode->virtual_width = width;
	mode->virtual_height = height;
	mode->space = ColorSpace();
	return B_OK;
}
