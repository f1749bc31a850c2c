#include "PopUpMenu.h"

#include <AppDefs.h>
#include <Looper.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include "MenuTracker.h"

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked,
	menu_layout layout)
	:
	BMenu(name, layout)
{
	SetRadioMode(radioMode);
	if (labelFromMarked)
		SetLabelFromMarked(true);
}

BPopUpMenu::~BPopUpMenu() = default;

BMenuItem* BPopUpMenu::Go(BPoint where, bool deliversMessage, bool openAnyway, bool async)
{
	return Go(where, deliversMessage, openAnyway, BRect(), async);
}

BMenuItem* BPopUpMenu::Go(BPoint where, bool deliversMessage, bool openAnyway,
	BRect clickToOpen, bool async)
{
	if (Window() != nullptr)
		return nullptr;   // already open
	// Items without a target of their own go to the caller's looper.
	fInvokeLooper = BLooper::LooperForThread(find_thread(nullptr));

	BPrivate::PopUpOptions options;
	options.deliversMessage = deliversMessage;
	options.openAnyway = openAnyway;
	if (async) {
		options.autoDelete = fAutoDestruct;
		BPrivate::MenuTracker::StartPopUp(this, where, options);
		return nullptr;
	}

	BMenuItem* chosen = nullptr;
	sem_id done = create_sem(0, "pop-up menu");
	if (done < 0)
		return nullptr;
	options.done = done;
	options.result = &chosen;
	if (fInvokeLooper != nullptr)
		options.waiter = BMessenger(fInvokeLooper);
	BMessenger tracker;
	if (BPrivate::MenuTracker::StartPopUp(this, where, options, &tracker) != B_OK) {
		delete_sem(done);
		return nullptr;
	}
	// The menu's window and tracker handle the input meanwhile; nothing
	// they do waits for this thread. A looper calling Go (a window) goes on
	// with its own messages, and others may lock it between two of them.
	if (BPrivate::wait_serving_looper(done, true) != B_OK) {
		// The caller is to quit: tracking ends with no choice, and only
		// once the tracker is done with the menu may the caller go on (and
		// delete it).
		BMessage quit(B_QUIT_REQUESTED);
		tracker.SendMessageNoWait(&quit);
		while (acquire_sem(done) == B_INTERRUPTED) {
		}
		chosen = nullptr;
	}
	delete_sem(done);

	if (chosen != nullptr) {
		if (deliversMessage)
			chosen->Invoke();
		else if (IsRadioMode())
			chosen->SetMarked(true);
	}
	return chosen;
}
