#pragma once

// BScreen: the geometry of a screen as the display server reports it. Only
// the main screen exists for OwlTalk (multi-screen setups report their
// primary one). Values are read when the object is made.

#include <GraphicsDefs.h>
#include <Rect.h>

class BWindow;

struct display_timing {
	uint32 pixel_clock;
	uint16 h_display;
	uint16 h_sync_start;
	uint16 h_sync_end;
	uint16 h_total;
	uint16 v_display;
	uint16 v_sync_start;
	uint16 v_sync_end;
	uint16 v_total;
	uint32 flags;
};

struct display_mode {
	display_timing timing;
	uint32 space;
	uint16 virtual_width;     // the visible width in pixels
	uint16 virtual_height;    // the visible height in pixels
	uint16 h_display_start;
	uint16 v_display_start;
	uint32 flags;
};

class BScreen {
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
	explicit BScreen(BWindow* window);

	bool IsValid() const { return fValid; }
	status_t SetToNext();
	screen_id ID() const { return fID; }

	// (0, 0, width - 1, height - 1) in screen coordinates.
	BRect Frame() const { return fFrame; }
	// Without panels and docks.
	BRect VisibleFrame() const { return fVisibleFrame; }
	color_space ColorSpace() const;
	float Scale() const { return fScale; }
	status_t GetMode(display_mode* mode) const;

private:
	void _Read();

	screen_id fID;
	bool fValid = false;
	BRect fFrame;
	BRect fVisibleFrame;
	float fScale = 1.0f;
	int32 fDepth = 24;
	float fRefreshRate = 60.0f;
};
