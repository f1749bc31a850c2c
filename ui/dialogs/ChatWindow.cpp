#include "ui/dialogs/ChatWindow.h"

#include "catalogue/Messages.h"
#include "model/ChatPlaces.h"
#include "model/List.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "net/NetworkOwner.h"
#include "ui/dialogs/SentLines.h"

#include <Autolock.h>
#include <Font.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Screen.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>

#include <cstdio>
#include <cstring>


namespace {

const BRect kInitialFrame(100, 100, 500, 400);
// The conversation view leaves room for its scroll bar and the input line.
constexpr float kMargin = 10.0f;
constexpr float kScrollBarRoom = 14.0f;
constexpr float kInputRoom = 25.0f;
// How long Show waits for the owner's window to tell its frame.
constexpr bigtime_t kOwnerFrameTimeout = 100000;

// The window's own: the frame has stayed put for kFrameStoreDelay.
constexpr uint32 kStoreFrame = 'cwFR';

const char* const kNotSentPrefix = "not sent: ";
const char* const kNotConnected = "not connected";


BFont
LineFont(float size)
{
	BFont font(be_plain_font);
	font.SetSize(size);
	font.SetEncoding(B_ISO_8859_2);
	return font;
}


struct tm
SystemLocalTime()
{
	time_t now = time(nullptr);
	struct tm local {};
	localtime_r(&now, &local);
	return local;
}

}	// namespace


ChatWindow::ChatWindow(Network* network, NetworkOwner* owner, uint32 uin)
	:
	ConversationWindow(kInitialFrame, "", B_FLOATING_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
		B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
	fProfile(owner != nullptr ? owner->GetProfile() : nullptr),
	fOwnerWindow(owner != nullptr && owner->OwnerWindow() != nullptr
		? BMessenger(owner->OwnerWindow()) : BMessenger()),
	fUIN(uin),
	fSay(nullptr),
	fScrollView(nullptr),
	fChatView(nullptr),
	fController(network != nullptr ? BMessenger(network) : BMessenger()),
	fLocalTime(SystemLocalTime)
{
	fprintf(stderr, "ChatWindow::ChatWindow( %u )\n", uin);
	SetSizeLimits(300, 2000, 200, 2000);

	BView* background = new BView(Bounds(), "some view", B_FOLLOW_ALL, B_WILL_DRAW);
	background->SetViewColor(kBackgroundColor);
	AddChild(background);

	BFont inputFont = LineFont(kInputFontSize);

	BRect chatFrame = background->Bounds().InsetByCopy(kMargin, kMargin);
	chatFrame.right -= kScrollBarRoom;
	chatFrame.bottom -= kInputRoom;
	BRect textRect(5, 5, chatFrame.Width() - 5, chatFrame.Height() - 5);
	fChatView = new BTextView(chatFrame, "chat view", textRect, B_FOLLOW_ALL, B_WILL_DRAW);
	fChatView->MakeEditable(false);
	fChatView->MakeSelectable(true);
	fChatView->SetStylable(true);
	fChatView->SetViewColor(kConversationColor);
	fChatView->SetFontAndColor(&inputFont, B_FONT_ALL, nullptr);
	fSentLines = std::make_unique<SentLines>(fChatView, LineFont(kLineFontSize), kStateColor,
		kNoticeColor);

	fScrollView = new BScrollView("scroll view", fChatView, B_FOLLOW_ALL, 0, false, true,
		B_FANCY_BORDER);
	background->AddChild(fScrollView);

	BRect sayFrame = background->Bounds().InsetByCopy(kMargin, kMargin);
	sayFrame.top = sayFrame.bottom - 15;
	fSay = new BTextControl(sayFrame, "say control", "", nullptr, new BMessage(SAY_MESSAGE),
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
	fSay->SetFont(&inputFont, B_FONT_ALL);
	background->AddChild(fSay);
	// The label is empty: the field starts at the left edge, so the whole
	// line is free for typing.
	fSay->SetDivider(0);
	fSay->MakeFocus(true);

	BString title;
	if (!_FindContactName(&title))
		title = "[Stranger]";
	title << " (" << fUIN << ")";
	fTitleText = title;
	SetTitle(title.String());
}


ChatWindow::~ChatWindow()
{
}


void
ChatWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case SHOW_MESSAGE:
		{
			fprintf(stderr, "ChatWindow::MessageReceived( SHOW_MESSAGE )\n");
			const char* text = nullptr;
			if (message->FindString("msg", &text) != B_OK)
				text = "";
			BString name;
			if (!_FindContactName(&name))
				name << fUIN;
			_AppendLine(name.String(), kContactColor, text);
			fShown++;
			if (!IsActive()) {
				fUnread++;
				_UpdateTitle();
				RequestAttention();
			}
			break;
		}
		case kStoreFrame:
			_StoreFrame();
			break;
		case SAY_MESSAGE:
			fprintf(stderr, "ChatWindow::MessageReceived( SAY_MESSAGE )\n");
			_Say();
			break;
		case MESSAGE_STATE:
			fprintf(stderr, "ChatWindow::MessageReceived( MESSAGE_STATE )\n");
			fSentLines->StateArrived(message);
			break;
		case MESSAGE_NOT_SENT:
		{
			fprintf(stderr, "ChatWindow::MessageReceived( MESSAGE_NOT_SENT )\n");
			// The server refused a line that went out: that line says so.
			if (message->HasInt32("seq") && fSentLines->Refused(message))
				break;
			const char* reason = nullptr;
			if (message->FindString("reason", &reason) != B_OK || reason[0] == '\0')
				reason = kNotConnected;
			BString notice(kNotSentPrefix);
			notice << reason;
			_AppendNotice(notice.String());
			break;
		}
		default:
			ConversationWindow::MessageReceived(message);
			break;
	}
}


void
ChatWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Enter in the input line is the user's "send this line". The input
	// line would post SAY_MESSAGE behind the keys already queued, so a line
	// typed on at once would be read together with the next one; the line
	// is taken here, with exactly the keys typed before the Enter.
	if (message->what == B_KEY_DOWN && CurrentFocus() == fSay->TextView()) {
		const char* bytes = nullptr;
		int32 modifierKeys = 0;
		message->FindInt32("modifiers", &modifierKeys);
		if (message->FindString("bytes", &bytes) == B_OK && bytes[0] == B_ENTER
			&& bytes[1] == '\0' && (modifierKeys & (B_COMMAND_KEY | B_OPTION_KEY)) == 0) {
			BMessage say(SAY_MESSAGE);
			MessageReceived(&say);
			return;
		}
	}
	ConversationWindow::DispatchMessage(message, handler);
}


bool
ChatWindow::QuitRequested()
{
	fprintf(stderr, "ChatWindow::QuitRequested()\n");
	BMessage close(CLOSE_MESSAGE);
	close.AddMessenger("win", BMessenger(this));
	// The controller compares it with what it has handed this window: a
	// line still on its way keeps the window open.
	close.AddInt32("shown", fShown);
	// The controller forgets the window and quits it. Only a window whose
	// controller is gone closes itself: nobody else ever would.
	return !_Send(&close);
}


void
ChatWindow::Quit()
{
	// However it ends (closed, the controller stopping, the program
	// quitting), the window comes back where it was left.
	_StoreFrame();
	ConversationWindow::Quit();
}


void
ChatWindow::FrameMoved(BPoint newPosition)
{
	ConversationWindow::FrameMoved(newPosition);
	_FrameChanged();
}


void
ChatWindow::FrameResized(float newWidth, float newHeight)
{
	ConversationWindow::FrameResized(newWidth, newHeight);
	_FrameChanged();
	// The text rectangle is in the view's own coordinates, which scroll
	// with the conversation: take the bounds at the origin, or a scrolled
	// conversation would be pushed down by its own scroll position.
	BRect bounds = fChatView->Bounds();
	bounds.OffsetTo(0, 0);
	fChatView->SetTextRect(bounds.InsetByCopy(kMargin, kMargin));
	_ScrollToEnd();
}


void
ChatWindow::WindowActivated(bool active)
{
	if (active) {
		fSay->MakeFocus(true);
		// Seen: the mark goes (the display server drops the urgency hint).
		if (fUnread > 0) {
			fUnread = 0;
			_UpdateTitle();
		}
	}
	ConversationWindow::WindowActivated(active);
}


void
ChatWindow::Show()
{
	{
		BAutolock locker(this);
		if (!fPlaced)
			_Place();
		fSay->MakeFocus(true);
	}
	ConversationWindow::Show();
}


void
ChatWindow::_Place()
{
	BRect own = Frame();
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	ChatPlaces* places = fProfile != nullptr ? fProfile->GetChatPlaces() : nullptr;
	BRect kept;
	if (places != nullptr && places->FrameFor(fUIN, &kept)) {
		// Where the user left it, on the screen there is now.
		kept = ChatPlaces::FitOnScreen(kept, screen);
		MoveTo(kept.LeftTop());
		ResizeTo(kept.Width(), kept.Height());
	} else {
		// A short wait at most: the owner's thread may itself be waiting
		// for the controller that shows this window. A window that is gone
		// leaves this one where it was made.
		BLooper* ownerLooper = nullptr;
		BWindow* ownerWindow = nullptr;
		if (fOwnerWindow.LockTargetWithTimeout(kOwnerFrameTimeout) == B_OK) {
			fOwnerWindow.Target(&ownerLooper);
			ownerWindow = dynamic_cast<BWindow*>(ownerLooper);
			if (ownerWindow == nullptr)
				ownerLooper->Unlock();
		}
		if (ownerWindow != nullptr) {
			BRect main = ownerWindow->Frame();
			ownerWindow->Unlock();
			// New windows cascade from the owner's instead of covering
			// each other; without a profile each one is centred on it.
			BPoint where;
			if (places != nullptr) {
				where = places->NextCascade(main, own, screen);
			} else {
				BRect centred = own.OffsetToCopy(main.left + (main.Width() - own.Width()) / 2,
					main.top + (main.Height() - own.Height()) / 2);
				where = ChatPlaces::FitOnScreen(centred, screen).LeftTop();
			}
			MoveTo(where);
		}
	}
	fPlaced = true;
	fKeptFrame = Frame();
}


void
ChatWindow::_FrameChanged()
{
	// A drag moves the window pixel by pixel: the frame is kept once the
	// moves pause (or every kFrameStoreDelay while they go on).
	if (!fPlaced || fFrameRunner != nullptr || Frame() == fKeptFrame)
		return;
	BMessage store(kStoreFrame);
	fFrameRunner = std::make_unique<BMessageRunner>(BMessenger(this), store,
		kFrameStoreDelay, 1);
}


void
ChatWindow::_StoreFrame()
{
	fFrameRunner.reset();
	if (!fPlaced || fProfile == nullptr)
		return;
	ChatPlaces* places = fProfile->GetChatPlaces();
	places->SetFrame(fUIN, Frame());
	// A failed write keeps the frame for the next one (and says so on
	// standard error); the window goes on.
	places->Save();
	fKeptFrame = Frame();
}


void
ChatWindow::_UpdateTitle()
{
	if (fUnread == 0) {
		SetTitle(fTitleText.String());
		return;
	}
	BString title;
	title << "(" << fUnread << ") " << fTitleText;
	SetTitle(title.String());
}


uint32
ChatWindow::Who() const
{
	return fUIN;
}


void
ChatWindow::SetController(const BMessenger& controller)
{
	fController = controller;
}


BMessenger
ChatWindow::Controller() const
{
	return fController;
}


void
ChatWindow::SetLocalTimeSource(LocalTimeSource source)
{
	fLocalTime = source ? std::move(source) : LocalTimeSource(SystemLocalTime);
}


BString
ChatWindow::FormatStamp(const struct tm& localTime)
{
	char stamp[32];
	snprintf(stamp, sizeof(stamp), "[%02d:%02d] ", localTime.tm_hour, localTime.tm_min);
	return BString(stamp);
}


bool
ChatWindow::_FindContactName(BString* name) const
{
	if (fProfile == nullptr)
		return false;
	Userlist* userlist = fProfile->GetUserlist();
	BAutolock locker(userlist->ContactListLock());
	List* list = userlist->GetList();
	for (int32 index = 0; index < list->CountItems(); index++) {
		Person* person = static_cast<Person*>(list->ItemAt(index));
		if (person != nullptr && person->GetUIN() == fUIN) {
			*name = person->GetDisplay();
			return true;
		}
	}
	return false;
}


void
ChatWindow::_AppendLine(const char* name, const rgb_color& nameColor, const char* text)
{
	BString stamp = FormatStamp(fLocalTime());
	BString line(stamp);
	int32 nameOffset = line.Length();
	line << name << ": ";
	int32 textOffset = line.Length();
	line << text << "\n";

	BFont font = LineFont(kLineFontSize);
	text_run_array* runs = BTextView::AllocRunArray(3);
	runs->runs[0] = {0, font, kStampColor};
	runs->runs[1] = {nameOffset, font, nameColor};
	runs->runs[2] = {textOffset, font, kTextColor};
	fChatView->Insert(fChatView->TextLength(), line.String(), line.Length(), runs);
	BTextView::FreeRunArray(runs);
	_ScrollToEnd();
}


void
ChatWindow::_AppendNotice(const char* text)
{
	BString line(text);
	line << "\n";
	text_run_array* runs = BTextView::AllocRunArray(1);
	runs->runs[0] = {0, LineFont(kLineFontSize), kNoticeColor};
	fChatView->Insert(fChatView->TextLength(), line.String(), line.Length(), runs);
	BTextView::FreeRunArray(runs);
	_ScrollToEnd();
}


void
ChatWindow::_ScrollToEnd()
{
	BScrollBar* bar = fScrollView->ScrollBar(B_VERTICAL);
	if (bar == nullptr || !bar->LockLooper())
		return;
	float minimum = 0;
	float maximum = 0;
	bar->GetRange(&minimum, &maximum);
	bar->SetValue(maximum);
	bar->UnlockLooper();
}


void
ChatWindow::_Say()
{
	if (!fSay->LockLooper())
		return;
	BString text(fSay->Text());
	if (text.Length() == 0) {
		fSay->UnlockLooper();
		return;
	}

	BString ownName;
	if (fProfile != nullptr)
		ownName = fProfile->GetProfileName();
	_AppendLine(ownName.String(), kOwnColor, text.String());

	// The line's delivery state goes at its end, before the line break.
	int32 line = fSentLines->Add(fChatView->TextLength() - 1);
	BMessage send(SEND_MESSAGE);
	send.AddInt32("who", static_cast<int32>(fUIN));
	send.AddString("msg", text.String());
	send.AddInt32("line", line);
	if (!_Send(&send)) {
		fSentLines->Forget(line);
		BString notice(kNotSentPrefix);
		notice << kNotConnected;
		_AppendNotice(notice.String());
	}

	fSay->SetText("");
	fSay->UnlockLooper();
}


bool
ChatWindow::_Send(BMessage* message)
{
	// Never waits for room in the controller's queue: the controller locks
	// conversation windows, so a window blocked on it could wait forever.
	return fController.SendMessageNoWait(message) == B_OK;
}
