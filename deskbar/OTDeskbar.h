#pragma once

// OTDeskbar: OwlTalk's status icon in the tray. A 16 x 16 view that shows
// the own status and opens the status menu on the secondary button. While
// messages are unread it marks the picture with a red dot, says how many
// in its tooltip, asks the tray for attention (NeedsAttention), and its
// primary button opens the oldest unread conversation (OPEN_UNREAD) instead
// of the main window.
//
// It lives in the tray host's process (loaded from the replicant object
// installed with the program, made by instantiate_deskbar_item or rebuilt
// from its archive), on the thread of the host's window, and deletes with
// it. It shares nothing with the application: everything it sends goes to
// the application by its signature, and the application reaches it through
// the messenger that AttachedToWindow sends (ADD_MESSENGER). It uses no
// global of the application: only the platform, which the host provides.
//
// The status menu is also the desktop tray's own menu (BDeskbarMenuSource):
// the host describes it there, the current status marked among the four
// status choices, and a choice made there goes to the application as the
// pop-up's would.

#include <DeskbarMenuSource.h>
#include <Resources.h>
#include <View.h>

class BBitmap;
class BMessage;
class BPopUpMenu;

class OTDeskbar : public BView, public BDeskbarMenuSource {
public:
	OTDeskbar();
	explicit OTDeskbar(BMessage* archive);
	~OTDeskbar() override;

	status_t Archive(BMessage* data, bool deep = true) const override;
	void MessageReceived(BMessage* message) override;
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void Pulse() override;

	static BArchivable* Instantiate(BMessage* archive);

	void Initialize();
	BBitmap* GetBitmap(const char* name);

	// For the tray host and tests: what the view shows and offers now.
	bool IsProfileSelected() const { return fSelected; }
	const BBitmap* CurrentIcon() const { return fCurrentIcon; }
	BPopUpMenu* CurrentMenu() const;

	// The mark drawn over the status picture while messages are unread.
	static constexpr BRect kUnreadMark = BRect(8, 0, 15, 7);
	static constexpr rgb_color kUnreadDot = {0xe0, 0x1b, 0x24, 0xff};
	static constexpr rgb_color kUnreadRing = {0xff, 0xff, 0xff, 0xff};

	BMenu* DeskbarMenu() override;
	bool IsDeskbarMenuChoice(const BMenuItem* item) const override;
	void DeskbarMenuItemChosen(BMenuItem* item) override;
	// While messages are unread (OTDESKBAR_CHSTATE's "iUnread").
	bool NeedsAttention() const override { return fUnread > 0; }
	int32 Unread() const { return fUnread; }

private:
	void _SendToApplication(BMessage* message);
	void _MarkStatus(int16 status);
	// The icon and tooltip for the status and the unread messages.
	void _ShowState();

	BPopUpMenu* fSelectedMenu = nullptr;
	BPopUpMenu* fNotSelectedMenu = nullptr;
	BBitmap* fCurrentIcon = nullptr;
	BBitmap* fOnline = nullptr;
	BBitmap* fBusy = nullptr;
	BBitmap* fInvisible = nullptr;
	BBitmap* fOffline = nullptr;
	BBitmap* fOnlineDescription = nullptr;
	BBitmap* fBusyDescription = nullptr;
	BBitmap* fInvisibleDescription = nullptr;
	BBitmap* fOfflineDescription = nullptr;
	BBitmap* fMessage = nullptr;
	BBitmap* fQuit = nullptr;
	BBitmap* fConfigCatalog = nullptr;
	BResources fResources;
	bool fSelected = false;
	int16 fStatus = 1;
	int32 fUnread = 0;
};

// The replicant object's entry point, found by name with dlsym.
extern "C" BView* instantiate_deskbar_item();
