/*
 * Turns a contact list difference into readable text and asks the user to accept or refuse it. The
 * constructor builds the whole text at once through ReviewText, which formats each group with
 * AppendGroup, so the diff is not needed afterwards. The buttons post kReplace or kCancel to the
 * window itself, and MessageReceived sends the stored list on only for the first. Both then quit
 * the window.
 */
#include "ui/dialogs/ImportReview.h"

#include "catalogue/Messages.h"

#include <Button.h>
#include <Message.h>
#include <ScrollView.h>
#include <TextView.h>
#include <View.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr float kMargin = 10;
constexpr float kScrollBarRoom = 14;
constexpr float kButtonRoom = 40;

// Writes a heading with the full count, then one indented line per entry, which `line` makes from
// its index. An empty group writes nothing, not even the heading. With 205 entries and a limit of
// 200, it lists 200 and ends with "… and 5 more".
void AppendGroup(BString* text, const char* heading, int32 count,
	const std::function<BString(int32)>& line)
{
	if (count == 0)
		return;
	*text << heading << " (" << count << "):\n";
	int32 shown = std::min(count, ImportReview::kShownPerGroup);
	for (int32 i = 0; i < shown; i++)
		*text << "    " << line(i) << "\n";
	if (count > shown)
		*text << "    \u2026 and " << (count - shown) << " more\n";
	*text << "\n";
}

}  // namespace


// A null `list` is kept as an empty string.
ImportReview::ImportReview(const BMessenger& mainWindow, BRect frame,
	const ContactListDiff& diff, const char* list, bool keepsBackup)
	:
	BWindow(frame, "Contact list from server", B_TITLED_WINDOW,
		B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS | B_CLOSE_ON_ESCAPE, B_CURRENT_WORKSPACE),
	fMainWindow(mainWindow),
	fList(list != nullptr ? list : "")
{
	SetSizeLimits(300, 2000, 200, 2000);
	BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
	background->SetViewColor(225, 225, 225);
	AddChild(background);

	BRect bounds = background->Bounds();
	BRect textFrame(kMargin, kMargin, bounds.right - kMargin - kScrollBarRoom,
		bounds.bottom - kButtonRoom);
	// In the text view's own coordinates, leaving 4 pixels free on each side.
	BRect textRect(4, 4, textFrame.Width() - 4, textFrame.Height() - 4);
	fTextView = new BTextView(textFrame, "iReviewText", textRect, B_FOLLOW_ALL, B_WILL_DRAW);
	fTextView->SetText(ReviewText(diff, keepsBackup).String());
	fTextView->MakeEditable(false);
	fTextView->SetWordWrap(true);
	background->AddChild(new BScrollView("iReviewScroll", fTextView, B_FOLLOW_ALL, 0, false,
		true, B_FANCY_BORDER));

	float top = bounds.bottom - kButtonRoom + 8;
	BButton* replace = new BButton(BRect(bounds.right - 120, top, bounds.right - kMargin, -5),
		"replace button", "Replace list", new BMessage(kReplace),
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	BButton* cancel = new BButton(BRect(bounds.right - 210, top, bounds.right - 130, -5),
		"cancel button", "Cancel", new BMessage(kCancel), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	background->AddChild(cancel);
	background->AddChild(replace);
	// Enter therefore means "Replace list", while Escape closes the window through
	// B_CLOSE_ON_ESCAPE.
	SetDefaultButton(replace);
}


BString ImportReview::ReviewText(const ContactListDiff& diff, bool keepsBackup)
{
	BString text("The server's copy of your contact list differs from yours: ");
	text << diff.Summary() << ".\n\n";
	AppendGroup(&text, "Added", static_cast<int32>(diff.Added().size()), [&](int32 i) {
		return BString("+ ") << diff.Added()[size_t(i)].Label();
	});
	AppendGroup(&text, "Removed", static_cast<int32>(diff.Removed().size()), [&](int32 i) {
		return BString("\u2212 ") << diff.Removed()[size_t(i)].Label();
	});
	// A changed contact shows its old and new label with an arrow between them. When both labels
	// are equal the change lies in other fields, and "(details)" says so instead of repeating the
	// label.
	AppendGroup(&text, "Changed", static_cast<int32>(diff.Changed().size()), [&](int32 i) {
		const ContactListDiff::Change& change = diff.Changed()[size_t(i)];
		BString line(change.before.Label());
		if (change.after.Label() != line)
			line << " \u2192 " << change.after.Label();
		else
			line << " (details)";
		return line;
	});
	text << "\"Replace list\" takes the server's list";
	// The name is the time it is taken at; the note after it names the file.
	if (keepsBackup)
		text << " and keeps yours beside it as a dated backup (Userlist.<date>T<time>.bak)";
	text << ".";
	return text;
}


// Handles the two buttons and leaves everything else to BWindow.
void ImportReview::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kReplace:
		{
			BMessage accept(IMPORT_ACCEPT);
			accept.AddString("list", fList.String());
			// The send does not wait for the main window. If it fails, that is only logged, and
			// this window quits all the same.
			if (fMainWindow.SendMessageNoWait(&accept) != B_OK)
				fprintf(stderr, "ImportReview: the main window is gone\n");
			PostMessage(B_QUIT_REQUESTED);
			break;
		}
		case kCancel:
			PostMessage(B_QUIT_REQUESTED);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}
