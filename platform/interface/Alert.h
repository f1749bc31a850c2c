#pragma once

// BAlert: a small modal window with an icon for its type, a text and up to
// three buttons (at least one: without a first label it shows "OK"; the
// first missing label ends the list). The last button is the default one
// (B_ENTER presses it), B_ESCAPE presses the first, and SetShortcut gives a
// button a key of its own.
//
// Go() shows the alert and blocks the calling thread until a button is
// chosen, then answers that button's index (0 .. 2), or -1 when the alert
// was closed without a choice. The alert's own window thread handles its
// input meanwhile. Go() may be called from any thread; called from a
// looper's (a window's, the application's) inside one of its messages, the
// looper goes on handling its messages while the alert waits, as its loop
// would (reports, drawing, a quit; the modal alert keeps the user's input
// to itself), and others may lock it between two of them. When that looper
// is quit meanwhile (Quit() from another thread, or one of those messages
// quits it), the alert closes and Go() answers -1 at once; the looper then
// ends after the message that called Go(). Code after Go() must therefore
// expect what the messages handled meanwhile changed. Go(BInvoker*) shows
// the alert and returns at once; the choice is then sent through the
// invoker, its message carrying "which" (int32, the index). The invoker
// becomes the alert's and is deleted with it.
//
// The application's quit never waits for an answer: an alert still open
// when the application gets B_QUIT_REQUESTED (or ends its Run()) closes as
// if dismissed, and Go() answers -1, the same as a close without a choice;
// Go(BInvoker*) sends nothing then. Go() during a quit answers -1 at once
// without showing the alert (Go(BInvoker*): B_NOT_ALLOWED).
//
// Life: an alert is made with new; after Go() it belongs to itself and
// deletes itself once it has reported the choice (its window quits). Do not
// touch it after calling Go().

#include <Messenger.h>
#include <String.h>
#include <Window.h>

#include <atomic>
#include <memory>

class BButton;
class BInvoker;

enum alert_type : int32 {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT,
};

// How wide the buttons are: each as its label needs but at least the
// usual width; all as wide as the widest; each exactly as its label needs.
enum button_width : int32 {
	B_WIDTH_AS_USUAL = 0,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL,
};

// Even spacing, or the first button set apart at the left.
enum button_spacing : int32 {
	B_EVEN_SPACING = 0,
	B_OFFSET_SPACING,
};

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button1,
		const char* button2 = nullptr, const char* button3 = nullptr,
		button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
	BAlert(const char* title, const char* text, const char* button1, const char* button2,
		const char* button3, button_width width, button_spacing spacing,
		alert_type type = B_INFO_ALERT);
	~BAlert() override;

	// A key (typed without the command key) that presses the button.
	void SetShortcut(int32 index, char key);
	char Shortcut(int32 index) const;

	[[nodiscard]] int32 Go();
	status_t Go(BInvoker* invoker);

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;
	// Closing the alert counts as no choice.
	bool QuitRequested() override;

	BButton* ButtonAt(int32 index) const;
	int32 CountButtons() const { return fButtonCount; }
	alert_type Type() const { return fType; }
	const char* Text() const { return fText.String(); }

	// Where an alert of that size is placed: centred across the screen, a
	// third of the way down.
	static BPoint AlertPosition(float width, float height);

private:
	class AlertView;

	static constexpr int32 kMaxButtons = 3;

	void _Init(const char* text, const char* button1, const char* button2,
		const char* button3, button_width width, button_spacing spacing, alert_type type);
	void _Layout(button_width width, button_spacing spacing);
	// Tells the waiting caller or the invoker, once.
	void _Report(int32 which);

	BString fText;
	alert_type fType;
	AlertView* fView = nullptr;
	BButton* fButtons[kMaxButtons] = {nullptr, nullptr, nullptr};
	char fShortcuts[kMaxButtons] = {0, 0, 0};
	int32 fButtonCount = 0;

	// The answer Go() waits for: shared, because a caller that is told to
	// quit meanwhile stops waiting before the alert has answered.
	struct Reply {
		~Reply();
		sem_id semaphore = -1;
		std::atomic<int32> index{-1};
	};

	// Set by Go() before the window shows; used on the alert's thread.
	std::shared_ptr<Reply> fReply;
	BMessenger fCaller;     // the looper waiting in Go(), woken by the answer
	BInvoker* fInvoker = nullptr;
	bool fStarted = false;
	bool fReported = false;
};
