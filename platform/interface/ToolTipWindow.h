#pragma once

// BPrivate::ToolTipWindow: the small window a tooltip is shown in: the text
// (one or more lines, a long line wrapped at about 320 pixels) on the
// tooltip colours in a thin border, near the pointer and within the screen.
// It never takes the focus and the pointer passes through it.
//
// A window makes one the first time one of its views has a tooltip to
// show, shows and hides it by messages (it never waits for it), and quits
// it when the window itself goes. It is one of the application's windows,
// so an application quit closes it too. Runs on a thread of its own.

#include <String.h>
#include <Window.h>

namespace BPrivate {

class ToolTipView;

// What a window asks of its tooltip window: "text" (string) shown with its
// top left at "where" (screen point) or nearer the screen's middle; hidden.
enum : uint32 {
	kShowToolTip = '_tts',
	kHideToolTip = '_tth',
};

class ToolTipWindow : public BWindow {
public:
	ToolTipWindow();
	~ToolTipWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override { return true; }

	// What it shows (empty while hidden); read under its lock.
	const char* Text() const { return fText.String(); }

private:
	void _Show(const char* text, BPoint where);

	ToolTipView* fView;
	BString fText;
};

}  // namespace BPrivate
