#include "ui/dialogs/Preferences.h"

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/UserAlert.h"
#include "ui/dialogs/NumberText.h"
#include "ui/widgets/BitmapView.h"
#include "ui/widgets/ResourceBitmap.h"

#include <Message.h>
#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <KeyStore.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <cctype>
#include <cstdio>

namespace {

struct Choice {
	const char* label;
	int32 value;
};

const Choice kTLSModes[] = {
	{"Off", Profile::kTLSOff},
	{"When available", Profile::kTLSWhenAvailable},
	{"Required", Profile::kTLSRequired},
};

const Choice kProtocols[] = {
	{"GG 10", Profile::kProtocolGG10},
	{"GG 8", Profile::kProtocolGG8},
};

// Builds a pop-up menu whose items follow the order of `choices`. MarkedChoice() relies on that to
// turn the marked index back into a value, so both must be given the same array. The items carry
// no message; the selection is read only in _Store().
template<size_t Count>
BMenuField* MakeChoiceField(BRect frame, const char* name, const char* label,
	const Choice (&choices)[Count], int32 current)
{
	BPopUpMenu* menu = new BPopUpMenu(name);
	bool marked = false;
	for (const Choice& choice : choices) {
		BMenuItem* item = new BMenuItem(choice.label, nullptr);
		if (choice.value == current) {
			item->SetMarked(true);
			marked = true;
		}
		menu->AddItem(item);
	}
	// A value the menu does not know shows the first choice.
	if (!marked)
		menu->ItemAt(0)->SetMarked(true);
	BMenuField* field = new BMenuField(frame, name, label, menu);
	field->SetDivider(be_plain_font->StringWidth("Numer GG:") + 12);
	return field;
}

template<size_t Count>
int32 MarkedChoice(BMenuField* field, const Choice (&choices)[Count])
{
	// FindMarkedIndex() gives a negative index when nothing is marked; that and an index past the
	// table both fall back to the first choice.
	int32 index = field->Menu()->FindMarkedIndex();
	if (index < 0 || index >= static_cast<int32>(Count))
		index = 0;
	return choices[index].value;
}

// The port as typed: 0 for an empty field (libgadu's default), the number
// for 1 to 65535, -1 for anything else.
int32 ParsePort(const char* text)
{
	BString trimmed(text);
	trimmed.Trim();
	if (trimmed.Length() == 0)
		return 0;
	// Five characters are enough for 65535, and the limit keeps the number at 99999 or less, so
	// the sum below cannot overflow. Leading zeros count towards it: "00080" gives 80, "000080" is
	// refused.
	if (trimmed.Length() > 5)
		return -1;
	int32 port = 0;
	for (int32 i = 0; i < trimmed.Length(); i++) {
		char c = trimmed[i];
		if (!std::isdigit(static_cast<unsigned char>(c)))
			return -1;
		port = port * 10 + (c - '0');
	}
	// A typed 0 is refused here, unlike an empty field; 65536 has five digits and gets this far,
	// but also gives -1.
	return port >= 1 && port <= 65535 ? port : -1;
}

// How long the window waits to learn whether the desktop has a keyring.
constexpr bigtime_t kKeyringTimeout = 500000;

}  // namespace

Preferences::Preferences(Profile* profile, BWindow* window, BRect frame,
	BResources* resources)
	: BWindow(frame, "Preferences", B_FLOATING_WINDOW,
		B_NOT_ZOOMABLE | B_NOT_RESIZABLE | B_ASYNCHRONOUS_CONTROLS | B_CLOSE_ON_ESCAPE,
		B_CURRENT_WORKSPACE),
	  fProfile(profile),
	  fHasMainWindow(window != nullptr),
	  fMainWindowMessenger(window),
	  fResources(resources)
{
	display_mode mode;
	int32 x = 0;
	int32 y = 0;
	if (BScreen(this).GetMode(&mode) == B_OK) {
		x = mode.virtual_width / 2 - 250;
		y = mode.virtual_height / 2 - 210;
	}
	MoveTo(x, y);
	ResizeTo(500, 420);
	SetTitle("Preferences");

	fLogo = new BitmapView(BRect(0, 0, 600, 150), "logo", fResources);
	AddChild(fLogo);

	const uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	const uint32 flags = B_WILL_DRAW | B_NAVIGABLE;
	fNumber = new BTextControl(BRect(20, 100, 270, 125), "iNumberControl", "Numer GG:", "0",
		nullptr, resizingMode, flags);
	AddChild(fNumber);
	fPassword = new BTextControl(BRect(20, 130, 270, 155), "iPasswordControl", "Haslo:", "",
		nullptr, resizingMode, flags);
	fPassword->TextView()->HideTyping(true);
	AddChild(fPassword);
	// Where the password is kept: the keyring, or, on a desktop without
	// one, the profile file. The look on the bus is short and bounded.
	bool inKeyring = fProfile->IsPasswordInKeyring() || BKeyStore::HasService(kKeyringTimeout);
	fPasswordPlace = new BStringView(BRect(280, 130, 490, 155), "iPasswordPlace",
		inKeyring ? "Kept in the keyring" : "Kept in the profile file (no keyring)",
		resizingMode);
	AddChild(fPasswordPlace);

	// How the profile connects, below the account.
	fServerHost = new BTextControl(BRect(20, 175, 270, 200), "iServerHostControl",
		"Serwer:", "", nullptr, resizingMode, flags);
	AddChild(fServerHost);
	fServerPort = new BTextControl(BRect(20, 205, 270, 230), "iServerPortControl", "Port:",
		"", nullptr, resizingMode, flags);
	AddChild(fServerPort);
	fTLSMode = MakeChoiceField(BRect(20, 235, 270, 260), "iTLSField", "TLS:", kTLSModes,
		fProfile->GetTLSMode());
	AddChild(fTLSMode);
	fProtocol = MakeChoiceField(BRect(20, 265, 270, 290), "iProtocolField", "Protokol:",
		kProtocols, fProfile->GetProtocol());
	AddChild(fProtocol);
	// How incoming messages are told on the desktop.
	fNotifyWhenBusy = new BCheckBox(BRect(20, 300, 480, 322), "iNotifyWhenBusyBox",
		"Notify of messages while busy", nullptr, resizingMode, flags);
	fNotifyWhenBusy->SetValue(fProfile->GetNotifyWhenBusy() ? B_CONTROL_ON : B_CONTROL_OFF);
	AddChild(fNotifyWhenBusy);
	fHideNotificationText = new BCheckBox(BRect(20, 325, 480, 347), "iNotifyHideTextBox",
		"Hide the text in notifications", nullptr, resizingMode, flags);
	fHideNotificationText->SetValue(fProfile->GetHideNotificationText()
		? B_CONTROL_ON : B_CONTROL_OFF);
	AddChild(fHideNotificationText);
	// The fields sit on the window's white, not on a panel of their own.
	for (BView* view : {static_cast<BView*>(fNumber), static_cast<BView*>(fPassword),
			static_cast<BView*>(fPasswordPlace),
			static_cast<BView*>(fServerHost), static_cast<BView*>(fServerPort),
			static_cast<BView*>(fTLSMode), static_cast<BView*>(fProtocol),
			static_cast<BView*>(fNotifyWhenBusy), static_cast<BView*>(fHideNotificationText)}) {
		view->SetViewColor(255, 255, 255);
		view->SetLowColor(255, 255, 255);
	}
	// The labels line up with those above.
	float divider = fNumber->Divider();
	fPassword->SetDivider(divider);
	fServerHost->SetDivider(divider);
	fServerPort->SetDivider(divider);
	fTLSMode->SetDivider(divider);
	fProtocol->SetDivider(divider);

	BRect bounds = Bounds();
	BButton* ok = new BButton(BRect(bounds.left + 360, bounds.bottom - 30, bounds.left + 440,
		bounds.bottom - 5), "przycisk ok", "Ok", new BMessage(PREFERENCES_OK), resizingMode, flags);
	AddChild(ok);
	SetDefaultButton(ok);
	BButton* cancel = new BButton(BRect(bounds.left + 270, bounds.bottom - 30,
		bounds.left + 350, bounds.bottom - 5), "przycisk anuluj", "Anuluj",
		new BMessage(PREFERENCES_CANCEL), resizingMode, flags);
	AddChild(cancel);

	char number[16];
	std::snprintf(number, sizeof(number), "%u", static_cast<unsigned>(fProfile->GetUIN()));
	fNumber->SetText(number);
	fPassword->SetText(fProfile->GetPassword());
	std::fprintf(stderr, "numer: %s\n", number);

	fServerHost->SetText(fProfile->GetServerHost());
	if (fProfile->GetServerPort() > 0) {
		char port[16];
		std::snprintf(port, sizeof(port), "%d", static_cast<int>(fProfile->GetServerPort()));
		fServerPort->SetText(port);
	}
	// Opens ready to type the number over.
	fNumber->MakeFocus(true);
	fNumber->TextView()->SelectAll();
}

Preferences::~Preferences() = default;

void Preferences::Show()
{
	BWindow::Show();
}

BBitmap* Preferences::GetBitmap(const char* name)
{
	return GetResourceBitmap(fResources, name);
}

bool Preferences::_Store()
{
	int32 port = ParsePort(fServerPort->Text());
	if (port < 0) {
		BAlert* alert = new BAlert("Preferences",
			"The server port must be a number from 1 to 65535, or empty for the default "
			"port. Nothing has been changed.", "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
			B_WARNING_ALERT);
		(void)alert->Go(nullptr);
		return false;
	}
	BString host(fServerHost->Text());
	host.Trim();
	uint32 number = static_cast<uint32>(NumberFromText(fNumber->Text()));
	int32 tlsMode = MarkedChoice(fTLSMode, kTLSModes);
	int32 protocol = MarkedChoice(fProtocol, kProtocols);

	// While the main window is locked it neither saves the profile nor logs
	// in with it; once it is gone, so is the profile (a profile switch
	// closes the window and leaves this one open).
	if (fHasMainWindow && !fMainWindowMessenger.LockTarget()) {
		fprintf(stderr, "Preferences::_Store(): the main window is gone\n");
		ShowUserAlert("Preferences", "The profile these preferences were opened for is no "
			"longer open. Nothing has been changed.", "OK");
		return true;
	}
	fProfile->SetUIN(number);
	// A password kept in the keyring alone is not shown; an empty field
	// leaves it there.
	if (fProfile->HoldsPassword() || fPassword->Text()[0] != '\0')
		fProfile->SetPassword(fPassword->Text());
	fProfile->SetServerHost(host.String());
	fProfile->SetServerPort(port);
	fProfile->SetTLSMode(tlsMode);
	fProfile->SetProtocol(protocol);
	fProfile->SetNotifyWhenBusy(fNotifyWhenBusy->Value() == B_CONTROL_ON);
	fProfile->SetHideNotificationText(fHideNotificationText->Value() == B_CONTROL_ON);
	if (fHasMainWindow) {
		// Written to disk at once, by the window that owns the profile.
		BMessage changed(PROFILE_CHANGED);
		fMainWindowMessenger.SendMessageNoWait(&changed);
		_UnlockMainWindow();
	}
	return true;
}

void Preferences::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case PREFERENCES_OK:
			if (_Store())
				PostMessage(B_QUIT_REQUESTED);
			break;
		case PREFERENCES_CANCEL:
			PostMessage(B_QUIT_REQUESTED);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void Preferences::_UnlockMainWindow()
{
	BLooper* looper = nullptr;
	fMainWindowMessenger.Target(&looper);
	if (looper != nullptr)
		looper->Unlock();
}
