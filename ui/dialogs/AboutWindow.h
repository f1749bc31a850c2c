#pragma once

// AboutWindow: a 400 x 300 window with the product name and version
// (AboutView), centred on the screen when shown. The main window opens a
// new one for each request and keeps no pointer to it; it deletes itself
// when closed. Runs on its own window thread.

#include <Window.h>

class AboutWindow : public BWindow {
public:
	AboutWindow();
	~AboutWindow() override;

	void Show() override;
	bool QuitRequested() override;
};
