#pragma once

// ChatWindow: the conversation with one contact. It shows the running
// conversation as coloured, time-stamped lines and has a one-line input
// field; it never talks to libgadu, only to its session controller
// (Network) by messages: SHOW_MESSAGE brings an incoming text, Enter in the
// input line sends SEND_MESSAGE, the close box sends CLOSE_MESSAGE, and
// LINE_STATE and MESSAGE_NOT_SENT tell what became of a typed line
// (waiting, sent, delivered, kept by the server, refused), shown after it
// (ChatLineStates); the menu's "Take back waiting lines" asks the
// controller for the lines still waiting (OUTBOX_TAKE_BACK). It tells the
// controller while the user types (TYPING_NOTICE) and shows the contact's
// typing (PEER_TYPING) in its title; TypingNotice keeps both. It
// opens with the newest lines of the stored history (ChatHistoryLines) and
// adds older ones as the user scrolls to the top.
//
// Made on the controller's thread (by the owner's CreateConversationWindow)
// and shown there; afterwards it lives on its own window thread. The
// controller decides when it ends: QuitRequested always refuses and asks
// the controller (CLOSE_MESSAGE, with this window's messenger and the
// number of incoming lines shown so far), and the controller locks and
// quits the window, or keeps it open when it has handed the window a line
// the user had not seen yet. Like every window it deletes itself when it
// quits; its views die with it.
//
// The controller and the window to centre on are reached by messenger
// only. The owner's profile is taken at construction: the controller that
// made the window quits it before the profile goes.
//
// The contact list of the owner's profile is read under its contact-list
// lock (the connection thread changes it); the conversation grows without
// limit and costs the same to extend at any length.
//
// A line that comes in while the window is not the active one marks it:
// the count of such lines before the title ("(2) Friend (123)") and the
// window manager's urgency hint, both until the user activates it. It
// opens where the profile's ChatPlaces says: where the contact's window
// was left, or a step on from the last new one; its frame is kept there
// half a second after the user stops moving it, and when it quits.
//
// Each line the user sends shows its delivery state at its end (see
// ChatLineStates: SEND_MESSAGE "line", then LINE_STATE, and MESSAGE_NOT_SENT
// with the line's "history id" for a refusal).

#include "net/ConversationWindow.h"

#include <GraphicsDefs.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

#include <ctime>
#include <functional>
#include <memory>

class BButton;
class BMessageRunner;
class BScrollView;
class ChatHistoryLines;
class ChatLineStates;
class BTextControl;
class BTextView;
class MessageNotifier;
class Network;
class NetworkOwner;
class Profile;
class TypingNotice;

class ChatWindow : public ConversationWindow {
public:
	// The piece colours of a conversation line.
	static constexpr rgb_color kStampColor = {255, 255, 0, 0};
	static constexpr rgb_color kContactColor = {255, 0, 0, 0};
	static constexpr rgb_color kOwnColor = {0, 255, 0, 0};
	static constexpr rgb_color kTextColor = {255, 255, 255, 0};
	// A line that tells the user something went wrong ("not sent: ...").
	static constexpr rgb_color kNoticeColor = {255, 150, 50, 0};
	static constexpr rgb_color kBackgroundColor = {60, 60, 60, 255};
	static constexpr rgb_color kConversationColor = {70, 70, 70, 255};
	// Conversation lines, and the input line and default text.
	static constexpr float kLineFontSize = 16.0f;
	static constexpr float kInputFontSize = 15.0f;

	// `owner` gives the profile (names, contact list) and the window to
	// centre on, asked for here and not kept; it may be null (no profile:
	// numbers only).
	ChatWindow(Network* network, NetworkOwner* owner, uint32 uin);
	~ChatWindow() override;

	void MessageReceived(BMessage* message) override;
	// Takes Enter in the input line at once (see the .cpp).
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	bool QuitRequested() override;
	void Quit() override;
	void FrameMoved(BPoint newPosition) override;
	void FrameResized(float newWidth, float newHeight) override;
	void WindowActivated(bool active) override;
	void Show() override;

	uint32 Who() const override;

	// Where SEND_MESSAGE and CLOSE_MESSAGE go; BMessenger(network) unless
	// set otherwise (tests aim it at a looper that records them). Call
	// before showing or under the window's lock.
	void SetController(const BMessenger& controller);
	BMessenger Controller() const;

	// The local time that stamps the lines; the system clock unless set
	// otherwise. Call before showing or under the window's lock.
	using LocalTimeSource = std::function<struct tm()>;
	void SetLocalTimeSource(LocalTimeSource source);

	// Told of every incoming message shown and of the focus (desktop
	// notifications, unread messages); none unless set. Call before
	// showing.
	void SetNotifier(std::shared_ptr<MessageNotifier> notifier);
	// How long the typing notices last (TypingNotice::Timing's defaults
	// unless set otherwise). Call before showing or under the window's lock.
	void SetTypingTiming(bigtime_t idle, bigtime_t repeat, bigtime_t peerTimeout);

	// "[%02d:%02d] " for that time.
	static BString FormatStamp(const struct tm& localTime);

	// Lines that came in since the user last had the window active (under
	// the window's lock).
	int32 CountUnread() const { return fUnread; }
	// How long the frame waits after a move before it is kept.
	static constexpr bigtime_t kFrameStoreDelay = 500000;

private:
	// The display name of the first contact with the window's number;
	// false when none (read under the contact-list lock).
	bool _FindContactName(BString* name) const;
	// The title, and for a number that is not on the contact list the
	// "Add to list" button above the conversation (which asks the owner's
	// window for the contact editor, ADD_CONTACT); again on
	// CONTACT_LIST_CHANGED.
	void _ShowListState();
	void _AppendLine(const char* name, const rgb_color& nameColor, const char* text);
	void _AppendNotice(const char* text);
	void _ScrollToEnd();
	// The page of history before the oldest line shown, when the user has
	// the conversation at its top.
	void _LoadOlderAtTop();
	// The menu of the conversation (History…) where the mouse went down.
	void _ShowMenu(BPoint screenWhere);
	void _Say();
	// False when the controller is gone.
	bool _Send(BMessage* message);
	// The title, with the unread mark before it and "<name> pisze…" after
	// it while the contact types.
	void _ShowTitle();
	// The frame to open with, before the first show.
	void _Place();
	void _FrameChanged();
	void _StoreFrame();

	Profile* fProfile;
	BMessenger fOwnerWindow;
	uint32 fUIN;
	// The SHOW_MESSAGEs handled so far.
	int32 fShown = 0;
	BTextControl* fSay;
	BButton* fAddButton = nullptr;
	BScrollView* fScrollView;
	BTextView* fChatView;
	BMessenger fController;
	LocalTimeSource fLocalTime;
	std::shared_ptr<MessageNotifier> fNotifier;
	BString fTitle;
	// Typing notices both ways.
	std::unique_ptr<TypingNotice> fTyping;
	// The stored conversation above the new lines.
	std::unique_ptr<ChatHistoryLines> fHistoryLines;
	int32 fUnread = 0;
	// Placed by the first Show; the frame last kept (or placed).
	bool fPlaced = false;
	BRect fKeptFrame;
	std::unique_ptr<BMessageRunner> fFrameRunner;
	// The delivery marks of the own lines (LINE_STATE), and the number of
	// the last line typed here.
	std::unique_ptr<ChatLineStates> fLineStates;
	int32 fLastLine = 0;
};
