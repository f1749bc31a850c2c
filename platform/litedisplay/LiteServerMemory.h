#pragma once

// Windows that live in the server only (QT_QPA_PLATFORM=offscreen): one
// 800 x 600 screen, nothing drawn anywhere, frames kept. As on Qt's
// offscreen platform a window that is shown with activation gets the
// keyboard at once; pop-ups are shown (and grab, in the server's routing)
// and input comes only from DisplayTesting.

#include "LiteWindowSystem.h"

namespace litedisplay {

class MemoryWindowSystem : public WindowSystem {
public:
	explicit MemoryWindowSystem(float scale) : fScale(scale) {}

	int FileDescriptor() const override { return -1; }
	void Dispatch() override {}
	void Flush() override {}
	void RoundTrip() override {}
	std::vector<display_screen> Screens() override;

	void Created(Window*) override {}
	void Destroyed(Window*) override {}
	void KindChanged(Window*) override {}
	void TitleChanged(Window*) override {}
	void GeometryChanged(Window*) override {}
	void Show(Window*, bool) override {}
	void Hide(Window*) override {}
	void Raise(Window*) override {}
	void Activate(Window* window) override;
	void SetAttention(Window*, bool) override {}
	void Draw(Window*, const PixelArea&) override {}
	bool Grab(Window*) override { return true; }
	void Ungrab() override {}
	void Beep() override;
	bool QueryPointer(display_point*, uint32_t*, uint32_t*) override { return false; }

private:
	float fScale;
};

}	// namespace litedisplay
