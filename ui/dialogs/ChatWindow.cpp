#include "ui/dialogs/ChatWindow.h"

#include "catalogue/Messages.h"
#include "history/HistoryStore.h"
#include "model/ChatPlaces.h"
#include "model/List.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "net/NetworkOwner.h"
#include "ui/notify/MessageNotifier.h"
#include "ui/dialogs/TypingNotice.h"
#include "ui/dialogs/ChatHistoryLines.h"
#include "ui/dialogs/ChatLineStates.h"

#include <Autolock.h>
#include <Button.h>
#include <Font.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <MessageRunner.h>
#include <Screen.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>

#include <cstdio>
#include <cstring>
#include <vector>


namespace {

const BRect kInitialFrame(100, 100, 500, 400);
// The conversation view leaves room for its scroll bar and the input line.
constexpr float kMargin = 10.0f;
constexpr float kScrollBarRoom = 14.0f;
constexpr float kInputRoom = 25.0f;
// How long Show waits for the owner's window to tell its frame.
constexpr bigtime_t kOwnerFrameTimeout = 100000;

// The "Add to list" button was pressed.
constexpr uint32 kAddToList = 'cwAL';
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
	AddShortcut('H', B_COMMAND_KEY, new BMessage(OPEN_HISTORY));
	AddShortcut('W', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED));

	fTyping = std::make_unique<TypingNotice>(BMessenger(this), [this](int32 length) {
		BMessage notice(TYPING_NOTICE);
		notice.AddInt32("who", static_cast<int32>(fUIN));
		notice.AddInt32("length", length);
		_Send(&notice);
	});
	fSay->SetModificationMessage(new BMessage(SAY_CHANGED));

	_ShowListState();

	// One page, read by index: made on the controller's thread, before
	// anything new is stored for this contact.
	fHistoryLines.reset(new ChatHistoryLines(
		network != nullptr ? network->History() : std::shared_ptr<HistoryStore>(), fUIN));
	fLineStates = std::make_unique<ChatLineStates>();
	fHistoryLines->SetLineStates(fLineStates.get());
	BString contactName;
	if (!_FindContactName(&contactName))
		contactName << fUIN;
	if (fHistoryLines->LoadNewest(fChatView, contactName.String(),
			fProfile != nullptr ? fProfile->GetProfileName() : ""))
		_ScrollToEnd();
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
			fShown++;
			// Stored before this window opened: among the history lines.
			if (fHistoryLines->IsHistory(message->GetInt64("history id", 0)))
				break;
			BString name;
			if (!_FindContactName(&name))
				name << fUIN;
			if (message->GetBool("queued", false)) {
				// Kept by the server while the user was away: shown with
				// the time it was sent.
				time_t sent = static_cast<time_t>(message->GetInt64("time", 0));
				ChatHistoryLines::InsertLine(fChatView, fChatView->TextLength(),
					ChatHistoryLines::Stamp(sent, time(nullptr)), name.String(), kContactColor,
					text, ChatHistoryLines::kAwayMark);
				_ScrollToEnd();
			} else {
				_AppendLine(name.String(), kContactColor, text);
			}
			if (fNotifier != nullptr)
				fNotifier->MessageShown(fUIN, name.String(), text, IsActive());
			if (!IsActive()) {
				fUnread++;
				RequestAttention();
			}
			// The unread mark, and the contact's typing over.
			fTyping->PeerMessage();
			_ShowTitle();
			break;
		}
		case SAY_CHANGED:
			fprintf(stderr, "ChatWindow::MessageReceived( SAY_CHANGED )\n");
			// The line as it is now: changes queued behind a sent line
			// find it empty.
			fTyping->UserTyped(fSay->TextLength());
			break;
		case PEER_TYPING:
			fprintf(stderr, "ChatWindow::MessageReceived( PEER_TYPING )\n");
			if (fTyping->PeerTyping(message->GetInt32("length", 0)))
				_ShowTitle();
			break;
		case TYPING_TIMER:
			fprintf(stderr, "ChatWindow::MessageReceived( TYPING_TIMER )\n");
			if (fTyping->TimerFired(message))
				_ShowTitle();
			break;
		case kStoreFrame:
			_StoreFrame();
			break;
		case SAY_MESSAGE:
			fprintf(stderr, "ChatWindow::MessageReceived( SAY_MESSAGE )\n");
			_Say();
			break;
		case CONTACT_LIST_CHANGED:
			_ShowListState();
			break;
		case kAddToList:
		{
			BMessage add(ADD_CONTACT);
			add.AddInt32("uin", static_cast<int32>(fUIN));
			fOwnerWindow.SendMessageNoWait(&add);
			break;
		}
		case OPEN_HISTORY:
		{
			// The history window is the main window's to open.
			fprintf(stderr, "ChatWindow::MessageReceived( OPEN_HISTORY )\n");
			BMessage open(OPEN_HISTORY);
			open.AddInt32("uin", static_cast<int32>(fUIN));
			fOwnerWindow.SendMessageNoWait(&open);
			break;
		}
		case LINE_STATE:
		{
			fprintf(stderr, "ChatWindow::MessageReceived( LINE_STATE )\n");
			std::vector<int64> ids;
			int64 id = 0;
			for (int32 index = 0; message->FindInt64("history id", index, &id) == B_OK;
					index++)
				ids.push_back(id);
			fLineStates->Bind(message->GetInt32("line", 0), ids);
			int32 state = 0;
			if (message->FindInt32("state", &state) == B_OK) {
				for (int64 each : ids)
					fLineStates->Set(fChatView, each, state);
			}
			break;
		}
		case OUTBOX_TAKE_BACK:
		{
			fprintf(stderr, "ChatWindow::MessageReceived( OUTBOX_TAKE_BACK )\n");
			BMessage takeBack(OUTBOX_TAKE_BACK);
			takeBack.AddInt32("who", static_cast<int32>(fUIN));
			_Send(&takeBack);
			break;
		}
		case MESSAGE_NOT_SENT:
		{
			fprintf(stderr, "ChatWindow::MessageReceived( MESSAGE_NOT_SENT )\n");
			// Refused by the server: the line's mark says so.
			int64 id = 0;
			int32 state = 0;
			if (message->FindInt64("history id", &id) == B_OK
				&& message->FindInt32("state", &state) == B_OK
				&& fLineStates->Set(fChatView, id, state))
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
	// The conversation's menu: a secondary click in it.
	BPoint screenWhere;
	if (message->what == B_MOUSE_DOWN
		&& (message->GetInt32("buttons", 0) & B_SECONDARY_MOUSE_BUTTON) != 0
		&& message->FindPoint("screen_where", &screenWhere) == B_OK
		&& fChatView->Bounds().Contains(fChatView->ConvertFromScreen(screenWhere))) {
		_ShowMenu(screenWhere);
		return;
	}
	ConversationWindow::DispatchMessage(message, handler);
	switch (message->what) {
		case B_MOUSE_WHEEL_CHANGED:
		case B_MOUSE_DOWN:
		case B_MOUSE_MOVED:
		case B_KEY_DOWN:
			_LoadOlderAtTop();
			break;
		default:
			break;
	}
}


bool
ChatWindow::QuitRequested()
{
	fprintf(stderr, "ChatWindow::QuitRequested()\n");
	// Closing the window ends the typing the contact was told of.
	fTyping->Closing(fSay->TextLength());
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
		if (fNotifier != nullptr)
			fNotifier->ConversationFocused(fUIN);
		// Seen: the mark goes (the display server drops the urgency hint).
		if (fUnread > 0) {
			fUnread = 0;
			_ShowTitle();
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


void
ChatWindow::SetNotifier(std::shared_ptr<MessageNotifier> notifier)
{
	fNotifier = std::move(notifier);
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
ChatWindow::_ShowListState()
{
	BString title;
	bool stranger = !_FindContactName(&title);
	if (stranger)
		title = "[Stranger]";
	title << " (" << fUIN << ")";
	fTitle = title;
	_ShowTitle();

	if (stranger == (fAddButton != nullptr))
		return;
	// The conversation makes room for the button above it, and takes it
	// back once the number is on the list.
	if (stranger) {
		BView* background = FindView("some view");
		BRect bounds = background->Bounds();
		fAddButton = new BButton(BRect(bounds.right - kMargin - 110, kMargin,
			bounds.right - kMargin, -5), "add to list button", "Add to list",
			new BMessage(kAddToList), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
		background->AddChild(fAddButton);
		float room = fAddButton->Frame().Height() + 6;
		fScrollView->MoveBy(0, room);
		fScrollView->ResizeBy(0, -room);
	} else {
		float room = fAddButton->Frame().Height() + 6;
		fAddButton->RemoveSelf();
		delete fAddButton;
		fAddButton = nullptr;
		fScrollView->MoveBy(0, -room);
		fScrollView->ResizeBy(0, room);
	}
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
ChatWindow::_ShowMenu(BPoint screenWhere)
{
	BPopUpMenu* menu = new BPopUpMenu("conversation menu", false, false);
	menu->AddItem(new BMenuItem("History…", new BMessage(OPEN_HISTORY)));
	BMenuItem* takeBack = new BMenuItem("Take back waiting lines",
		new BMessage(OUTBOX_TAKE_BACK));
	takeBack->SetEnabled(fLineStates->HasWaiting());
	menu->AddItem(takeBack);
	menu->SetTargetForItems(this);
	menu->SetAsyncAutoDestruct(true);
	menu->Go(screenWhere, true, false, true);
}


void
ChatWindow::_LoadOlderAtTop()
{
	if (!fHistoryLines->HasOlder() || fChatView->Bounds().top > 0)
		return;
	BString contactName;
	if (!_FindContactName(&contactName))
		contactName << fUIN;
	fHistoryLines->LoadOlder(fChatView, contactName.String(),
		fProfile != nullptr ? fProfile->GetProfileName() : "");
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
	// Its mark goes before the line break.
	fLineStates->TrackLine(++fLastLine, fChatView->TextLength() - 1);

	BMessage send(SEND_MESSAGE);
	send.AddInt32("who", static_cast<int32>(fUIN));
	send.AddString("msg", text.String());
	send.AddInt32("line", fLastLine);
	if (!_Send(&send)) {
		BString notice(kNotSentPrefix);
		notice << kNotConnected;
		_AppendNotice(notice.String());
	}
	fTyping->LineSent();

	fSay->SetText("");
	fSay->UnlockLooper();
}


void
ChatWindow::SetTypingTiming(bigtime_t idle, bigtime_t repeat, bigtime_t peerTimeout)
{
	TypingNotice::Timing timing;
	timing.idle = idle;
	timing.repeat = repeat;
	timing.peerTimeout = peerTimeout;
	fTyping->SetTiming(timing);
}


void
ChatWindow::_ShowTitle()
{
	BString name;
	if (!_FindContactName(&name))
		name << fUIN;
	BString typing = fTyping->PeerText(name.String());
	// "(2) Ala (1234) – Ala pisze…": the unread lines, the title, the
	// contact's typing.
	BString title;
	if (fUnread > 0)
		title << "(" << fUnread << ") ";
	title << fTitle;
	if (typing.Length() > 0)
		title << " – " << typing;
	SetTitle(title.String());
}


bool
ChatWindow::_Send(BMessage* message)
{
	// Never waits for room in the controller's queue: the controller locks
	// conversation windows, so a window blocked on it could wait forever.
	return fController.SendMessageNoWait(message) == B_OK;
}
