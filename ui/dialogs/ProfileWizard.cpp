/*
 * Builds a fixed-size window whose four pages lie on top of each other, and lets button messages
 * decide which one is visible. The constructor makes the page frames first and then fills them;
 * after that MessageReceived drives everything through _ShowPage, _Finish and _Cancel. _Finish
 * copies the form into the profile, checks the name, saves, and reports to the application.
 * fReported is shared by _Finish, _Cancel and QuitRequested, so that a wizard that has reported
 * one ending does not report a second while it closes.
 */
#include "ui/dialogs/ProfileWizard.h"

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/ProfileFolder.h"
#include "ui/dialogs/NumberText.h"

#include <Message.h>
#include <Alert.h>
#include <Application.h>
#include <Box.h>
#include <Button.h>
#include <Entry.h>
#include <Font.h>
#include <Messenger.h>
#include <Path.h>
#include <RadioButton.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <StatusText.h>

#include <cmath>
#include <cstdio>

namespace {

const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};

// Every page covers the window; its box leaves room for the buttons below.
const BRect kWindowFrame(0, 0, 350, 280);
// Ends at 240, so the button row at 250 to 275 stays clear of it inside the 280 high window.
const BRect kBoxFrame(10, 10, 340, 240);
const BRect kCancelFrame(10, 250, 70, 275);
// Between a field's label and its text, as the text controls leave it.
constexpr float kLabelGap = 6;

// Indexed by page, counting from 0, while the names count from 1: page index 2 sends WIZARD_BACK3
// and WIZARD_NEXT3.
constexpr uint32 kBackCodes[4] = {WIZARD_BACK1, WIZARD_BACK2, WIZARD_BACK3, WIZARD_BACK4};
constexpr uint32 kNextCodes[4] = {WIZARD_NEXT1, WIZARD_NEXT2, WIZARD_NEXT3, WIZARD_NEXT4};

// Copies the base font, so the global be_plain_font and be_bold_font stay untouched. A face of 0
// keeps the base's own face, which is how the titles stay bold.
BFont SizedFont(const BFont* base, float size, uint16 face = 0)
{
	BFont font(base);
	font.SetSize(size);
	if (face != 0)
		font.SetFace(face);
	return font;
}

void ShowWarning(const char* text)
{
	BAlert* alert = new BAlert("Profile Wizard", text, "OK", nullptr, nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	// Does not wait: the wizard stays responsive, and the alert deletes
	// itself once it is answered.
	(void)alert->Go(nullptr);
}

}  // namespace

ProfileWizard::ProfileWizard()
	: BWindow(kWindowFrame, "Profile Wizard", B_TITLED_WINDOW,
		B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_CLOSE_ON_ESCAPE,
		B_CURRENT_WORKSPACE),
	  fProfile(std::make_unique<Profile>())
{
	// The frames must exist before the builders below run, since those add their views to fBoxes.
	for (int32 index = 0; index < 4; index++)
		_BuildPage(index);
	_BuildWelcome();
	_BuildChoice();
	_BuildForm();

	// Leaves page 0 as the one on show, each other page hidden exactly once; _ShowPage relies on
	// that count.
	for (int32 index = 1; index < 4; index++)
		fPages[index]->Hide();
	fBack[0]->SetEnabled(false);
	SetDefaultButton(fNext[0]);
	_FocusPage(0);
}

// Defined here because the header only forward-declares Profile, and unique_ptr needs the complete
// type to delete it.
ProfileWizard::~ProfileWizard() = default;

// Makes the parts that all pages share: background view, box and three buttons. The views belong
// to the window once added; the arrays only keep pointers for later use. Keyboard navigation
// follows the order in which children are added, so the order at the end matters.
void ProfileWizard::_BuildPage(int32 index)
{
	char name[32];
	std::snprintf(name, sizeof(name), "iPage%d", int(index + 1));
	BView* page = new BView(kWindowFrame, name, B_FOLLOW_ALL, B_WILL_DRAW);
	page->SetViewColor(kWhite);
	AddChild(page);
	fPages[index] = page;

	std::snprintf(name, sizeof(name), "iPBox%d", int(index + 1));
	BBox* box = new BBox(kBoxFrame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
	if (index == 1)
		box->SetViewColor(kWhite);
	page->AddChild(box);
	fBoxes[index] = box;

	const uint32 buttonMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	const uint32 buttonFlags = B_WILL_DRAW | B_NAVIGABLE;
	std::snprintf(name, sizeof(name), "iCancel%d", int(index + 1));
	fCancel[index] = new BButton(kCancelFrame, name, "Cancel", new BMessage(WIZARD_CANCEL),
		buttonMode, buttonFlags);
	// Back and Next are the Cancel frame shifted right: Cancel spans 10 to 70, Back 205 to 265 and
	// Next 275 to 335.
	std::snprintf(name, sizeof(name), "iBack%d", int(index + 1));
	fBack[index] = new BButton(kCancelFrame.OffsetByCopy(195, 0), name, "Back",
		new BMessage(kBackCodes[index]), buttonMode, buttonFlags);
	// The form at index 2 is the last page a user reaches, so its button already reads "Finish".
	std::snprintf(name, sizeof(name), "iNext%d", int(index + 1));
	fNext[index] = new BButton(kCancelFrame.OffsetByCopy(265, 0), name,
		index < 2 ? "Next" : "Finish", new BMessage(kNextCodes[index]), buttonMode,
		buttonFlags);
	// Next first, then Back and Cancel.
	page->AddChild(fNext[index]);
	page->AddChild(fBack[index]);
	page->AddChild(fCancel[index]);
}

void ProfileWizard::_BuildWelcome()
{
	BRect textFrame(5, 5, 325, 225);
	BTextView* text = new BTextView(textFrame, "tv", textFrame, B_FOLLOW_ALL, B_WILL_DRAW);
	text->MakeEditable(false);
	text->MakeSelectable(false);
	// Without this the view keeps one style for its whole text, and each font change below would
	// restyle what is already there.
	text->SetStylable(true);
	text->SetViewColor(kWhite);
	fBoxes[0]->AddChild(text);

	BFont title = SizedFont(be_bold_font, 18);
	text->SetFontAndColor(&title, B_FONT_ALL, &kBlack);
	text->Insert("Welcome in Profile Wizard\n");
	BFont plain = SizedFont(be_plain_font, 15);
	text->SetFontAndColor(&plain, B_FONT_ALL);
	text->Insert("\n\nThis wizard helps You configure your existing account ");
	text->Insert("on GaduGadu server or let You create a new one.\n\n");
	text->Insert("To continue, press ");
	BFont bold = SizedFont(be_plain_font, 15, B_BOLD_FACE);
	text->SetFontAndColor(&bold, B_FONT_ALL);
	text->Insert("Next.");
}

// Both radio buttons sit in the same box, which makes them one group where turning one on turns
// the other off. With the second disabled, the first stays selected, and WIZARD_NEXT2 goes on to
// the form without reading either.
void ProfileWizard::_BuildChoice()
{
	BStringView* question = new BStringView(BRect(10, 10, 320, 30), "tc",
		"What you want to do ?", B_FOLLOW_ALL, B_WILL_DRAW);
	BFont title = SizedFont(be_bold_font, 18);
	question->SetFont(&title);
	question->SetHighColor(kBlack);
	fBoxes[1]->AddChild(question);

	BFont plain = SizedFont(be_plain_font, 15);
	fHave = new BRadioButton(BRect(10, 60, 320, 80), "iHave",
		"Configure an existing account", new BMessage(uint32(0)));
	fHave->SetFont(&plain);
	fHave->SetHighColor(kBlack);
	fHave->SetValue(B_CONTROL_ON);
	fBoxes[1]->AddChild(fHave);

	fNew = new BRadioButton(BRect(10, 90, 320, 110), "iNew",
		"Create a new one (not implemented)", new BMessage(uint32(0)));
	fNew->SetFont(&plain);
	fNew->SetHighColor(kBlack);
	fNew->SetValue(B_CONTROL_OFF);
	fNew->SetEnabled(false);
	fBoxes[1]->AddChild(fNew);
}

void ProfileWizard::_BuildForm()
{
	BFont plain = SizedFont(be_plain_font, 15);
	auto makeField = [&](BRect frame, const char* name, const char* label,
		const char* text) {
		BTextControl* field = new BTextControl(frame, name, label, text, nullptr);
		// The font has to be set before the divider is measured. A label 83.4 wide gives ceil(83.4
		// + 6) = 90, so the text starts on a whole pixel.
		field->SetFont(&plain);
		// The default divider, for the label in this font.
		field->SetDivider(std::ceil(field->StringWidth(label) + kLabelGap));
		field->SetHighColor(kBlack);
		field->SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
		fBoxes[2]->AddChild(field);
		return field;
	};
	fName = makeField(BRect(65, 75, 285, 100), "iName", "Profile name:", "New");
	fNumber = makeField(BRect(65, 105, 285, 130), "iNumber", "Number:", "0");
	fPassword = makeField(BRect(65, 135, 285, 160), "iPassword", "Password:", "");
	// Masks only what is drawn; _Finish still reads the typed text.
	fPassword->TextView()->HideTyping(true);
}

// Centres the window before it becomes visible, which matters because the user cannot move it. 175
// and 140 are half its width and height: a 1024 by 768 screen puts it at 337, 244. If the mode
// cannot be read, it stays at the top left corner.
void ProfileWizard::Show()
{
	display_mode mode;
	if (BScreen(this).GetMode(&mode) == B_OK)
		MoveTo(mode.virtual_width / 2 - 175, mode.virtual_height / 2 - 140);
	BWindow::Show();
}

// Finds the page from the views' own hidden state, so there is no separate page counter to keep in
// step. Gives 0 when no page is visible, for instance while the window itself is hidden.
int32 ProfileWizard::CurrentPage() const
{
	for (int32 index = 0; index < 4; index++) {
		if (!fPages[index]->IsHidden())
			return index + 1;
	}
	return 0;
}

void ProfileWizard::_ShowPage(int32 index)
{
	// Hide and Show calls on a view add up, so a page hidden twice would need two Shows. The
	// IsHidden checks keep the calls balanced, however often a page is asked for.
	for (int32 other = 0; other < 4; other++) {
		if (other != index && !fPages[other]->IsHidden())
			fPages[other]->Hide();
	}
	if (fPages[index]->IsHidden())
		fPages[index]->Show();
	// Enter presses the Next (or Finish) of the page on show, whichever way
	// the user came to it.
	SetDefaultButton(fNext[index]);
	_FocusPage(index);
}

void ProfileWizard::_FocusPage(int32 index)
{
	// The page's first field, ready to be typed over; a page without one
	// its Next.
	switch (index) {
		case 1:
			fHave->MakeFocus(true);
			break;
		case 2:
			fName->MakeFocus(true);
			fName->TextView()->SelectAll();
			break;
		default:
			fNext[index]->MakeFocus(true);
			break;
	}
}

void ProfileWizard::MessageReceived(BMessage* message)
{
	// Codes count pages from 1 and _ShowPage from 0, so WIZARD_NEXT1 opens index 1, the second
	// page, and WIZARD_BACK3 returns there from the third.
	switch (message->what) {
		case WIZARD_NEXT1:
			_ShowPage(1);
			break;
		case WIZARD_NEXT2:
			_ShowPage(2);
			break;
		case WIZARD_NEXT3:
			_Finish();
			break;
		case WIZARD_BACK2:
			_ShowPage(0);
			break;
		case WIZARD_BACK3:
			_ShowPage(1);
			break;
		case WIZARD_BACK4:
			_ShowPage(2);
			break;
		// Page one's Back is disabled and page four is not reached, so these codes have nowhere to
		// lead.
		case WIZARD_BACK1:
		case WIZARD_NEXT4:
			break;
		case WIZARD_CANCEL:
			_Cancel();
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

// Can run several times: after a refusal the form stays open, and the next attempt overwrites all
// three values in fProfile. An empty `problem` at the end means that the profile was saved.
void ProfileWizard::_Finish()
{
	// The fields are the wizard's own views: this thread holds their lock.
	fProfile->SetProfileName(fName->Text());
	fProfile->SetUIN(static_cast<uint32>(NumberFromText(fNumber->Text())));
	fProfile->SetPassword(fPassword->Text());

	BString name(fProfile->GetProfileName());
	BString problem;
	BPath folder;
	if (!IsValidProfileName(&name)) {
		problem.SetToFormat("\"%s\" cannot be a profile name. Choose a name that is not "
			"empty, \".\" or \"..\" and has no \"/\" in it.", name.String());
	} else if (GetProfileFolder(&name, &folder) == B_OK && BEntry(folder.Path()).Exists()) {
		// Saving would replace that profile's settings and contact list.
		problem.SetToFormat("A profile named \"%s\" already exists. Choose another name.",
			name.String());
	} else {
		status_t status = fProfile->Save();
		if (status != B_OK) {
			problem.SetToFormat("The profile \"%s\" could not be saved: %s.", name.String(),
				status_text(status));
		}
	}
	// Bad name, taken name and failed save all end here. fReported is still false, so a later
	// Cancel or close still sends PROFILE_SELECT.
	if (problem.Length() > 0) {
		std::fprintf(stderr, "ProfileWizard: %s\n", problem.String());
		ShowWarning(problem.String());
		return;
	}

	BMessage created(PROFILE_CREATED);
	created.AddString("ProfileName", fProfile->GetProfileName());
	// The cast picks the overload that takes a reply handler; a bare nullptr would also fit the
	// one that takes a reply message. The infinite timeout waits for room in the application's
	// queue rather than dropping the news.
	BMessenger(be_app).SendMessage(&created, static_cast<BHandler*>(nullptr),
		B_INFINITE_TIMEOUT);
	fReported = true;
	// Quit needs the window locked, and called on the window's own thread it deletes the object
	// and does not return, so nothing may follow it. It also bypasses QuitRequested.
	Lock();
	Quit();
}

// Sets fReported before posting the quit request, so that QuitRequested, which handles that
// request next, closes without sending PROFILE_SELECT again.
void ProfileWizard::_Cancel()
{
	if (!fReported) {
		fReported = true;
		BMessenger(be_app).SendMessage(PROFILE_SELECT);
	}
	PostMessage(B_QUIT_REQUESTED);
}

bool ProfileWizard::QuitRequested()
{
	// The close box (on this window's thread): the user gave up, as with
	// "Cancel". When the application asks its windows to quit, nothing is
	// sent.
	if (!fReported && find_thread(nullptr) == Thread()) {
		fReported = true;
		BMessenger(be_app).SendMessage(PROFILE_SELECT);
	}
	return true;
}
