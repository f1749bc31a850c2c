/*
 * Builds one window of sample text views, text controls, a list and menus, and reports what the
 * user does with them. The constructor attaches the menu bar first, because the space left for the
 * rest depends on its height, then adds four panels and a status line. The widgets report through
 * messages with the private codes below; MessageReceived() turns these into a line of text for
 * _Report(). The say control also feeds its text back into the conversation view through
 * _AppendLine().
 */
#include "TextListGallery.h"

#include <Application.h>
#include <Button.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <String.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <Window.h>

#include <cstdio>
#include <ctime>

namespace {

// kTextInvoked and kSay share a branch in MessageReceived(), which tells them apart again to
// decide whether the text also joins the conversation.
constexpr uint32 kItemInvoked = 'tlIt';
constexpr uint32 kTextInvoked = 'tlTx';
constexpr uint32 kRowSelected = 'tlRs';
constexpr uint32 kRowInvoked = 'tlRi';
constexpr uint32 kPopUp = 'tlPu';
constexpr uint32 kSay = 'tlSy';

// Carries the name to report, which need not equal the label: "Get from server" is reported as
// "Get". The new message belongs to the menu item it is handed to.
BMessage* Named(uint32 what, const char* name)
{
	BMessage* message = new BMessage(what);
	message->AddString("name", name);
	return message;
}

// Messages are handled in the window's own thread, so the handlers use the members without extra
// locking.
class TextListGalleryWindow : public BWindow {
public:
	explicit TextListGalleryWindow(bool quitsApplication)
		:
		BWindow(BRect(720, 40, 1250, 655), "Texts, lists and menus", B_TITLED_WINDOW,
			B_ASYNCHRONOUS_CONTROLS),
		fQuitsApplication(quitsApplication)
	{
		// The menu bar starts out with the window's full bounds and takes its real height when
		// attached, so its frame is useful only after this call.
		_AddMenuBar();
		BRect content = Bounds();
		content.top = fMenuBar->Frame().bottom + 1;
		// The panel rectangles below are relative to this view, so they leave out the menu bar's
		// height. It joins the window before the panels are built because MakeFocus() on the say
		// control needs a window.
		BView* background = new BView(content, "background", B_FOLLOW_ALL, B_WILL_DRAW);
		background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		AddChild(background);

		_AddConversation(background, BRect(12, 10, 318, 230));
		_AddTextControls(background, BRect(330, 10, 518, 230));
		_AddList(background, BRect(12, 244, 230, 560));
		_AddMenus(background, BRect(244, 244, 518, 560));

		fStatus = new BStringView(BRect(12, 574, 518, 594), "status", "Nothing chosen yet");
		background->AddChild(fStatus);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kItemInvoked: {
				// Separators count in the index that the menu item adds: "Preferences" is fifth in
				// its menu, so the line reads "Menu item: Preferences (index 4)".
				BString line("Menu item: ");
				line << message->GetString("name", "?") << " (index "
					<< message->GetInt32("index", -1) << ")";
				_Report(line.String());
				break;
			}
			case kTextInvoked:
			case kSay: {
				// An invoked control adds a pointer to itself as "source". Without it there is no
				// text to read, and the message is dropped.
				BTextControl* control = nullptr;
				if (message->FindPointer("source", reinterpret_cast<void**>(&control)) != B_OK
					|| control == nullptr)
					break;
				BString line("Entered in ");
				line << control->Name() << ": " << control->Text();
				_Report(line.String());
				// An empty entry is reported but adds no line. The text is appended before the
				// control is cleared, because Text() points into the control's own buffer.
				if (message->what == kSay && control->TextLength() > 0) {
					_AppendLine(fConversation, "Ja", control->Text(), make_color(0, 255, 0));
					control->SetText("");
				}
				break;
			}
			case kRowSelected:
			case kRowInvoked: {
				BString line(message->what == kRowSelected ? "Row selected: " : "Row invoked: ");
				// Rows count from 0; -1 shows up when the message holds no index.
				line << message->GetInt32("index", -1);
				_Report(line.String());
				break;
			}
			case kPopUp: {
				// Synchronous, from this window's own thread.
				BPopUpMenu* menu = new BPopUpMenu("menu", false, false);
				// These two message codes have no case in this switch: Go() is told below not to
				// deliver the chosen item's message.
				menu->AddItem(new BMenuItem("Edit", new BMessage('0100')));
				menu->AddItem(new BMenuItem("Open conversation", new BMessage('0011')));
				menu->AddSeparatorItem();
				BMenuItem* disabled = new BMenuItem("Remove (disabled)", nullptr);
				disabled->SetEnabled(false);
				menu->AddItem(disabled);
				// Go() takes screen coordinates, so the button's lower left corner is converted,
				// moved down by 2.
				BPoint where = fPopUpButton->ConvertToScreen(
					fPopUpButton->Bounds().LeftBottom() + BPoint(0, 2));
				// Blocks until the menu closes and returns null when nothing was picked. The last
				// argument opens the menu even though the mouse button is already up.
				BMenuItem* chosen = menu->Go(where, false, true);
				BString line("Pop-up menu: ");
				line << (chosen != nullptr ? chosen->Label() : "nothing chosen");
				_Report(line.String());
				// The menu owns its items, so the label must be copied into the line before this.
				delete menu;
				break;
			}
			default:
				BWindow::MessageReceived(message);
				break;
		}
	}

	bool QuitRequested() override
	{
		// The application is asked through its message queue, so this window can still finish
		// closing by itself.
		if (fQuitsApplication)
			be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

private:
	// Flushes after each line, so that output sent to a pipe appears at once. fStatus is set last
	// in the constructor; nothing may call this earlier.
	void _Report(const char* line)
	{
		std::printf("gallery: %s\n", line);
		std::fflush(stdout);
		fStatus->SetText(line);
	}

	void _AddMenuBar()
	{
		fMenuBar = new BMenuBar(Bounds(), "menu bar");
		BMenu* menu = new BMenu("Menu");
		BMenu* profiles = new BMenu("Profiles");
		const char* names[] = {"Dom", "Praca", "Test"};
		for (const char* name : names) {
			BMenuItem* item = new BMenuItem(name, Named(kItemInvoked, name));
			profiles->AddItem(item);
			// Compares pointers, not text, which works because name is copied out of the array.
			// Profiles is not in radio mode, so the mark stays on "Dom" whatever is chosen.
			if (name == names[0])
				item->SetMarked(true);
		}
		// The separator takes index 3, so "New…" is reported with index 4.
		profiles->AddSeparatorItem();
		profiles->AddItem(new BMenuItem("New…", Named(kItemInvoked, "New…")));
		menu->AddItem(profiles);
		menu->AddSeparatorItem();
		BMenu* userlist = new BMenu("Userlist");
		userlist->AddItem(new BMenuItem("Get from server", Named(kItemInvoked, "Get")));
		userlist->AddItem(new BMenuItem("Send to server", Named(kItemInvoked, "Send")));
		menu->AddItem(userlist);
		menu->AddSeparatorItem();
		menu->AddItem(new BMenuItem("Preferences", Named(kItemInvoked, "Preferences")));
		menu->AddItem(new BMenuItem("About…", Named(kItemInvoked, "About…")));
		// Only reported, like its neighbours: the kItemInvoked branch has no special case for it.
		menu->AddItem(new BMenuItem("Quit", Named(kItemInvoked, "Quit")));
		fMenuBar->AddItem(menu);

		BMenu* edit = new BMenu("Edit");
		// The clipboard items use the system's codes instead of kItemInvoked, so they produce no
		// report line.
		edit->AddItem(new BMenuItem("Cut", new BMessage(B_CUT), 'X'));
		edit->AddItem(new BMenuItem("Copy", new BMessage(B_COPY), 'C'));
		edit->AddItem(new BMenuItem("Paste", new BMessage(B_PASTE), 'V'));
		BMenuItem* undo = new BMenuItem("Undo", nullptr, 'Z');
		undo->SetEnabled(false);
		edit->AddItem(undo);
		fMenuBar->AddItem(edit);
		BMenu* help = new BMenu("Help");
		help->AddItem(new BMenuItem("About the gallery", Named(kItemInvoked, "About")));
		fMenuBar->AddItem(help);
		AddChild(fMenuBar);
	}

	// Adds one line in three colours and scrolls down to it. The view must be stylable for the
	// separate runs to show.
	static void _AppendLine(BTextView* view, const char* name, const char* text,
		rgb_color nameColor)
	{
		BFont font(be_plain_font);
		font.SetSize(15);
		time_t now = time(nullptr);
		struct tm local;
		localtime_r(&now, &local);
		char stamp[16];
		// Fills 8 bytes plus the terminator, as in "[09:05] ".
		snprintf(stamp, sizeof(stamp), "[%02d:%02d] ", local.tm_hour, local.tm_min);
		BString line(stamp);
		// Run offsets are bytes from the start of the inserted text. For "Ja" the name starts at 8
		// and the text at 8 + 4 = 12.
		int32 nameStart = line.Length();
		line << name << ": ";
		int32 textStart = line.Length();
		line << text << "\n";
		text_run_array* runs = BTextView::AllocRunArray(3);
		text_run* items = runs->runs;
		items[0] = text_run{0, font, make_color(255, 255, 0)};
		items[1] = text_run{nameStart, font, nameColor};
		items[2] = text_run{textStart, font, make_color(255, 255, 255)};
		// Positions and lengths are in bytes, so an accented letter counts as two or more.
		view->Insert(view->TextLength(), line.String(), line.Length(), runs);
		BTextView::FreeRunArray(runs);
		// Null when the view has no scroll bar. The range is read after the insertion, since the
		// new text extends it.
		if (BScrollBar* bar = view->ScrollBar(B_VERTICAL)) {
			float minimum;
			float maximum;
			bar->GetRange(&minimum, &maximum);
			bar->SetValue(maximum);
		}
	}

	void _AddConversation(BView* parent, BRect frame)
	{
		// Keeps room on the right for the scroll bar, which sits outside its target view, and 40
		// units below for the say control.
		BRect viewFrame(frame.left, frame.top, frame.right - B_V_SCROLL_BAR_WIDTH - 2,
			frame.bottom - 40);
		// The text rectangle is in the text view's own coordinates, hence the move to 0, 0 before
		// the inset.
		BRect textRect = viewFrame.OffsetToCopy(0, 0).InsetByCopy(5, 5);
		fConversation = new BTextView(viewFrame, "chat view", textRect, B_FOLLOW_NONE,
			B_WILL_DRAW);
		fConversation->SetStylable(true);
		// Stops typing only; Insert() in _AppendLine() still works.
		fConversation->MakeEditable(false);
		fConversation->SetViewColor(70, 70, 70);
		// The scroll view adopts the text view, so it alone is added to the parent. It is made
		// before the sample lines so that _AppendLine() finds a bar to move.
		BScrollView* scroll = new BScrollView("scroll view", fConversation, B_FOLLOW_NONE, 0,
			false, true, B_FANCY_BORDER);
		parent->AddChild(scroll);
		const struct {
			const char* name;
			const char* text;
			bool own;
		} lines[] = {
			{"Friend", "hej, jak leci?", false},
			{"Ja", "dobrze, a u ciebie?", true},
			{"Friend", "Zażółć gęślą jaźń — długa linia, która zawija się na końcu widoku "
				"rozmowy, bo nie mieści się w jednym wierszu.", false},
			{"Ja", "widzę, zawija się ładnie", true},
			{"Friend", "zaznacz słowo podwójnym kliknięciem", false},
			{"Ja", "ok", true},
			{"Friend", "i przewiń w górę", false},
		};
		for (const auto& line : lines) {
			_AppendLine(fConversation, line.name, line.text,
				line.own ? make_color(0, 255, 0) : make_color(255, 0, 0));
		}

		BTextControl* say = new BTextControl(BRect(frame.left, frame.bottom - 28, frame.right,
			frame.bottom - 4), "say control", "", "", new BMessage(kSay));
		// The label is empty, so a divider at 0 gives the input field the whole width.
		say->SetDivider(0);
		parent->AddChild(say);
		say->MakeFocus(true);
	}

	void _AddTextControls(BView* parent, BRect frame)
	{
		BTextControl* number = new BTextControl(BRect(frame.left, frame.top, frame.right,
			frame.top + 24), "iNumberControl", "Numer GG:", "1234567",
			new BMessage(kTextInvoked));
		// The controls in this column share a divider of 80, which lines up their input fields.
		number->SetDivider(80);
		parent->AddChild(number);
		BTextControl* password = new BTextControl(BRect(frame.left, frame.top + 30,
			frame.right, frame.top + 54), "iPasswordControl", "Haslo:", "tajne hasło",
			new BMessage(kTextInvoked));
		password->SetDivider(80);
		password->TextView()->HideTyping(true);
		parent->AddChild(password);
		BTextControl* name = new BTextControl(BRect(frame.left, frame.top + 60, frame.right,
			frame.top + 84), "iNameControl", "Name:", "Michał", new BMessage(kTextInvoked));
		name->SetDivider(80);
		name->SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
		parent->AddChild(name);
		BTextControl* disabled = new BTextControl(BRect(frame.left, frame.top + 90,
			frame.right, frame.top + 114), "disabled", "Disabled:", "read only", nullptr);
		disabled->SetDivider(80);
		disabled->SetEnabled(false);
		parent->AddChild(disabled);

		BStringView* label = new BStringView(BRect(frame.left, frame.top + 122, frame.right,
			frame.top + 140), "description label", "Description (160 bytes):");
		parent->AddChild(label);
		BRect boxFrame(frame.left, frame.top + 144, frame.right, frame.bottom);
		BTextView* description = new BTextView(boxFrame, "DescriptionTextView",
			boxFrame.OffsetToCopy(0, 0).InsetByCopy(3, 3), B_FOLLOW_NONE, B_WILL_DRAW);
		// The limit counts bytes, not characters: the sample below has 41 characters but 43 bytes,
		// as ę and ł take two each.
		description->SetMaxBytes(160);
		description->SetText("Jestem na spotkaniu, odpiszę po południu.");
		BScrollView* frameView = new BScrollView("description frame", description,
			B_FOLLOW_NONE, 0, false, false, B_PLAIN_BORDER);
		parent->AddChild(frameView);
	}

	void _AddList(BView* parent, BRect frame)
	{
		BRect listFrame(frame.left, frame.top, frame.right - B_V_SCROLL_BAR_WIDTH - 1,
			frame.bottom);
		BListView* list = new BListView(listFrame, "iListView", B_SINGLE_SELECTION_LIST,
			B_FOLLOW_NONE);
		// Both messages come back to the window with the row's index; the separate codes only
		// change the wording of the report.
		list->SetSelectionMessage(new BMessage(kRowSelected));
		list->SetInvocationMessage(new BMessage(kRowInvoked));
		const char* names[] = {"Alice", "bob", "Celina", "Darek", "Ewa", "Franek", "Grażyna",
			"Henryk", "Iza", "Jacek", "Kasia", "Łukasz", "Marta", "Norbert", "Ola", "Piotr",
			"Renata", "Staszek", "Tomek", "Urszula", "Wojtek", "Zosia"};
		for (const char* name : names)
			list->AddItem(new BStringItem(name));
		// The 22 names fill rows 0 to 21, so this is row 22 and the indented one row 23.
		BStringItem* offline = new BStringItem("(disabled row)");
		offline->SetEnabled(false);
		list->AddItem(offline);
		list->AddItem(new BStringItem("an indented row", 1));
		// Row 2 is "Celina".
		list->Select(2);
		parent->AddChild(new BScrollView("iScrollView", list, B_FOLLOW_NONE, 0, false, true,
			B_PLAIN_BORDER));
	}

	void _AddMenus(BView* parent, BRect frame)
	{
		// By default a pop-up menu is in radio mode and shows its marked item as the label, so the
		// field follows the choice.
		BPopUpMenu* status = new BPopUpMenu("change_status");
		const char* labels[] = {"Available", "Be right back", "Invisible", "Not available"};
		for (const char* label : labels)
			status->AddItem(new BMenuItem(label, Named(kItemInvoked, label)));
		status->AddSeparatorItem();
		status->AddItem(new BMenuItem("Description…", Named(kItemInvoked, "Description…")));
		// Index 3 is "Not available"; reordering the labels would move the mark to another status.
		status->ItemAt(3)->SetMarked(true);
		BMenuField* field = new BMenuField(BRect(frame.left, frame.top, frame.right,
			frame.top + 25), "iStatus", "Status:", status);
		field->SetDivider(50);
		parent->AddChild(field);

		// Radio mode without the label following the mark: the field keeps showing "Choose a
		// colour" after a choice.
		BPopUpMenu* plain = new BPopUpMenu("Choose a colour", true, false);
		plain->AddItem(new BMenuItem("Red", Named(kItemInvoked, "Red")));
		plain->AddItem(new BMenuItem("Green", Named(kItemInvoked, "Green")));
		BMenuField* colour = new BMenuField(BRect(frame.left, frame.top + 34, frame.right,
			frame.top + 59), "colour", "Colour:", plain);
		colour->SetDivider(50);
		parent->AddChild(colour);

		BMenuField* disabled = new BMenuField(BRect(frame.left, frame.top + 68, frame.right,
			frame.top + 93), "disabled field", "Off:", new BPopUpMenu("Disabled"));
		disabled->SetDivider(50);
		disabled->SetEnabled(false);
		parent->AddChild(disabled);

		fPopUpButton = new BButton(BRect(frame.left, frame.top + 106, frame.left + 160, 0),
			"pop-up button", "Pop-up menu…", new BMessage(kPopUp));
		parent->AddChild(fPopUpButton);

		BStringView* hint = new BStringView(BRect(frame.left, frame.top + 146, frame.right,
			frame.top + 164), "hint", "Double click or Enter invokes a row.");
		parent->AddChild(hint);
	}

	bool fQuitsApplication;
	// Once added, these views belong to the window's view tree, which deletes them; the pointers
	// here do not own them.
	BMenuBar* fMenuBar = nullptr;
	BTextView* fConversation = nullptr;
	// Kept because the pop-up menu is placed relative to this button.
	BButton* fPopUpButton = nullptr;
	BStringView* fStatus = nullptr;
};

}  // namespace

// Needs an existing BApplication, as any BWindow does. The window deletes itself when it quits, so
// the caller must not delete it.
BWindow* NewTextListGalleryWindow(bool quitsApplication)
{
	return new TextListGalleryWindow(quitsApplication);
}
