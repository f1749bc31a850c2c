// The controls gallery: one window that shows every basic control of the
// interface kit in its states, for looking at the look (at scale 1 and 2)
// and trying the controls by hand. Each invoked control is named on
// standard output and in the window's status line.
//
// Usage: gallery [--alert]   (--alert also opens an alert at start)

#include <Alert.h>
#include <Application.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Font.h>
#include <Invoker.h>
#include <Message.h>
#include <RadioButton.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <String.h>
#include <StringView.h>
#include <Window.h>

#include "TextListGallery.h"

#include <cstdio>
#include <cstring>

namespace {

// Fills a window with groups of controls and reports what is done with them. Most controls carry a
// message from Named, which GalleryWindow::MessageReceived turns into a line for _Report. Three
// buttons open alerts instead: two return at once and answer later with kAlertAnswered, the third
// waits for its answer in place. GalleryApplication opens this window and the text list window
// when it is ready to run, and closing the controls window ends the program.
constexpr uint32 kInvoked = 'gInv';
constexpr uint32 kShowInfo = 'gInf';
constexpr uint32 kShowWarning = 'gWrn';
constexpr uint32 kShowStop = 'gStp';
constexpr uint32 kAlertAnswered = 'gAns';

// The "name" field is what MessageReceived reads back for its report. The caller hands the new
// message on to a control or an invoker.
BMessage* Named(const char* name, uint32 what = kInvoked)
{
	BMessage* message = new BMessage(what);
	message->AddString("name", name);
	return message;
}

// A document of numbered rows with a coloured band, big enough to scroll
// both ways.
class RowsView : public BView {
public:
	RowsView(BRect frame)
		: BView(frame, "rows", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(255, 255, 255);
	}

	// Draws only the rows that the update rectangle touches. An update from y = 40 to 100 gives
	// rows 40 / 18 = 2 to 100 / 18 = 5, and the kRows test stops the loop below the last row.
	void Draw(BRect updateRect) override
	{
		font_height fontHeight;
		GetFontHeight(&fontHeight);
		int32 first = static_cast<int32>(updateRect.top / kRowHeight);
		int32 last = static_cast<int32>(updateRect.bottom / kRowHeight);
		for (int32 row = first; row <= last && row < kRows; row++) {
			float top = row * kRowHeight;
			if (row % 2 == 1) {
				SetHighColor(244, 246, 250);
				// Edges are inclusive, hence the - 1: row 1 fills y = 18 to 35 and row 2 starts at
				// 36.
				FillRect(BRect(updateRect.left, top, updateRect.right, top + kRowHeight - 1));
			}
			SetHighColor(row % 5 == 0 ? make_color(40, 90, 170) : make_color(30, 30, 30));
			BString text;
			text << "Row " << row + 1 << ": a line of text wide enough to scroll across";
			// B_OP_OVER keeps the band visible around the letters. The mode goes back to B_OP_COPY
			// before the next row is filled.
			SetDrawingMode(B_OP_OVER);
			DrawString(text.String(), BPoint(6, top + kRowHeight - 5));
			SetDrawingMode(B_OP_COPY);
		}
	}

	static constexpr float kRowHeight = 18.0f;
	// Draw and _SetRanges both use these constants: 60 rows of 18 make a document 1080 pixels
	// high.
	static constexpr int32 kRows = 60;
	// Used only for the horizontal scroll range. Draw does not cut the text at this width.
	static constexpr float kWidth = 420.0f;
};

class GalleryWindow : public BWindow {
public:
	GalleryWindow()
		: BWindow(BRect(40, 40, 700, 560), "Controls gallery", B_TITLED_WINDOW,
			B_ASYNCHRONOUS_CONTROLS)
	{
		BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
		background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		AddChild(background);

		BStringView* title = new BStringView(BRect(12, 8, 400, 34), "title",
			"OwlTalk controls");
		BFont bold(be_bold_font);
		bold.SetSize(18);
		title->SetFont(&bold);
		background->AddChild(title);

		_AddButtons(background, BRect(12, 40, 212, 200));
		_AddChoices(background, BRect(224, 40, 444, 200));
		_AddCheckBoxes(background, BRect(456, 40, 648, 200));
		_AddTexts(background, BRect(12, 212, 320, 330));
		_AddBorders(background, BRect(332, 212, 648, 330));
		_AddScrolling(background, BRect(12, 342, 648, 480));

		// _Report uses fStatus without a null check, so it has to be set before the window is
		// shown and starts handling messages.
		fStatus = new BStringView(BRect(12, 490, 648, 510), "status", "Nothing chosen yet");
		background->AddChild(fStatus);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kInvoked: {
				BString line("Invoked: ");
				line << message->GetString("name", "?");
				BControl* control = nullptr;
				// An invoked control adds itself to its message as "source", so the report can
				// include its current value.
				if (message->FindPointer("source", reinterpret_cast<void**>(&control)) == B_OK
					&& control != nullptr) {
					line << " (value " << control->Value() << ")";
				}
				_Report(line.String());
				break;
			}
			case kShowInfo: {
				BAlert* alert = new BAlert("Userlist",
					"Contact list has been imported from server", "OK", nullptr, nullptr,
					B_WIDTH_AS_USUAL, B_INFO_ALERT);
				// Go with an invoker returns at once. The pressed button arrives later as
				// kAlertAnswered, with its index in "which".
				alert->Go(new BInvoker(Named("info alert", kAlertAnswered), this));
				break;
			}
			case kShowWarning: {
				BAlert* alert = new BAlert("Profile",
					"The profile has unsaved changes. Save them before switching to another "
					"profile?", "Cancel", "Don't save", "Save", B_WIDTH_FROM_WIDEST,
					B_WARNING_ALERT);
				// Buttons count from 0 at the left, so Save is reported as "Alert warning alert
				// answered 2".
				alert->Go(new BInvoker(Named("warning alert", kAlertAnswered), this));
				break;
			}
			case kShowStop: {
				// Synchronous, from this window's own thread.
				BAlert* alert = new BAlert("Lista",
					"Błąd pobierania listy kontaktów: Connection refused", "OK", nullptr,
					nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
				// This Go returns only when a button is pressed, and the handler waits here until
				// then. The alert deletes itself, so only the index is used afterwards; the single
				// button gives 0.
				int32 which = alert->Go();
				BString line("Stop alert answered ");
				line << which;
				_Report(line.String());
				break;
			}
			case kAlertAnswered: {
				BString line("Alert ");
				line << message->GetString("name", "?") << " answered "
					<< message->GetInt32("which", -1);
				_Report(line.String());
				break;
			}
			default:
				BWindow::MessageReceived(message);
		}
	}

	bool QuitRequested() override
	{
		// Closing this window asks the whole application to quit, which takes the text list window
		// along.
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

private:
	void _Report(const char* line)
	{
		std::printf("gallery: %s\n", line);
		// Output to a pipe or file is buffered, so without the flush a line would not appear when
		// the control is used.
		std::fflush(stdout);
		fStatus->SetText(line);
	}

	void _AddButtons(BView* parent, BRect frame)
	{
		BBox* box = new BBox(frame, "buttons box");
		box->SetLabel("Buttons");
		parent->AddChild(box);
		// The bottom of 0 lies above the top: the frames fix position and width, and the button
		// makes itself tall enough for its label.
		BButton* ok = new BButton(BRect(12, 24, 92, 0), "ok button", "OK", Named("OK"));
		BButton* cancel = new BButton(BRect(104, 24, 184, 0), "cancel button", "Cancel",
			Named("Cancel"));
		BButton* disabled = new BButton(BRect(12, 62, 184, 0), "disabled button",
			"Disabled", Named("Disabled"));
		disabled->SetEnabled(false);
		BButton* info = new BButton(BRect(12, 100, 92, 0), "info", "Info…",
			new BMessage(kShowInfo));
		BButton* warning = new BButton(BRect(104, 100, 184, 0), "warning", "Warning…",
			new BMessage(kShowWarning));
		box->AddChild(ok);
		box->AddChild(cancel);
		box->AddChild(disabled);
		box->AddChild(info);
		box->AddChild(warning);
		SetDefaultButton(ok);
		BButton* stop = new BButton(BRect(12, 130, 184, 0), "stop", "Stop alert (waits)",
			new BMessage(kShowStop));
		box->AddChild(stop);
	}

	void _AddChoices(BView* parent, BRect frame)
	{
		BBox* box = new BBox(frame, "choices box");
		box->SetLabel("Radio buttons");
		parent->AddChild(box);
		const char* labels[] = {"Available", "Be right back", "Invisible", "Not available"};
		for (int32 i = 0; i < 4; i++) {
			// Rows are 24 apart and 18 high. The last one ends at 42 + 72 = 114, above the second
			// group at 122.
			BRadioButton* radio = new BRadioButton(BRect(12, 24 + 24 * i, 208, 42 + 24 * i),
				labels[i], labels[i], Named(labels[i]));
			box->AddChild(radio);
			// Switching a radio button on switches off its siblings under the same parent, so one
			// button per group is set.
			if (i == 0)
				radio->SetValue(B_CONTROL_ON);
			if (i == 3)
				radio->SetEnabled(false);
		}
		// A second group (radio buttons are grouped by their parent), with
		// empty labels as the description dialog has.
		BView* group = new BView(BRect(12, 122, 100, 140), "bare group", B_FOLLOW_NONE, 0);
		group->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		box->AddChild(group);
		for (int32 i = 0; i < 3; i++) {
			BRadioButton* radio = new BRadioButton(BRect(24 * i, 2, 15 + 24 * i, 14),
				"bare", "", Named("bare radio"));
			if (i == 1)
				radio->SetValue(B_CONTROL_ON);
			group->AddChild(radio);
		}
	}

	void _AddCheckBoxes(BView* parent, BRect frame)
	{
		BBox* box = new BBox(frame, "check box box");
		box->SetLabel("Check boxes");
		parent->AddChild(box);
		struct {
			const char* label;
			int32 value;
			bool enabled;
		} boxes[] = {
			{"Hide at start", B_CONTROL_ON, true},
			{"Show descriptions", B_CONTROL_OFF, true},
			{"Some of them", B_CONTROL_PARTIALLY_ON, true},
			{"Disabled, on", B_CONTROL_ON, false},
			{"Disabled, off", B_CONTROL_OFF, false},
		};
		// The bound has to match the number of table entries above.
		for (int32 i = 0; i < 5; i++) {
			BCheckBox* check = new BCheckBox(BRect(12, 24 + 24 * i, 180, 42 + 24 * i),
				boxes[i].label, boxes[i].label, Named(boxes[i].label));
			check->SetValue(boxes[i].value);
			check->SetEnabled(boxes[i].enabled);
			box->AddChild(check);
		}
	}

	void _AddTexts(BView* parent, BRect frame)
	{
		BBox* box = new BBox(frame, "texts box");
		box->SetLabel("String views");
		parent->AddChild(box);
		// Children are placed in the box's own coordinates, so only the width of the frame matters
		// here. A frame from 12 to 320 is 308 wide and its children end at 296.
		float width = frame.Width();
		struct {
			const char* text;
			alignment align;
		} texts[] = {
			{"Left aligned", B_ALIGN_LEFT},
			{"Centred", B_ALIGN_CENTER},
			{"Right aligned", B_ALIGN_RIGHT},
		};
		for (int32 i = 0; i < 3; i++) {
			BStringView* view = new BStringView(BRect(12, 22 + 20 * i, width - 12, 40 + 20 * i),
				texts[i].text, texts[i].text);
			view->SetAlignment(texts[i].align);
			box->AddChild(view);
		}
		BStringView* coloured = new BStringView(BRect(12, 84, width - 12, 104), "coloured",
			"Zażółć gęślą jaźń — a long text that is cut off at the end of the view");
		coloured->SetHighColor(40, 90, 170);
		box->AddChild(coloured);
	}

	void _AddBorders(BView* parent, BRect frame)
	{
		// Two gaps of 8 separate three boxes. A frame from 332 to 648 gives (316 - 16) / 3 = 100,
		// with boxes starting at 332, 440 and 548.
		float third = (frame.Width() - 16) / 3;
		const char* names[] = {"Fancy", "Plain", "None"};
		border_style borders[] = {B_FANCY_BORDER, B_PLAIN_BORDER, B_NO_BORDER};
		for (int32 i = 0; i < 3; i++) {
			// These boxes go straight into the parent, so their rectangles include the frame's
			// offset. The string inside each starts again from the box's own corner.
			BRect rect(frame.left + i * (third + 8), frame.top,
				frame.left + i * (third + 8) + third, frame.bottom);
			BBox* box = new BBox(rect, names[i], B_FOLLOW_LEFT | B_FOLLOW_TOP,
				B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, borders[i]);
			box->SetLabel(names[i]);
			parent->AddChild(box);
			BString text;
			text << names[i] << " border";
			box->AddChild(new BStringView(BRect(10, 40, third - 10, 60), "inside", text.String()));
		}
	}

	void _AddScrolling(BView* parent, BRect frame)
	{
		// Both bars and a fancy border.
		BRect rowsFrame(frame.left, frame.top, frame.left + 300,
			frame.bottom - B_H_SCROLL_BAR_HEIGHT - 4);
		// A BScrollView lays its bars and border around its target, so the rows view stops short
		// of the frame's bottom to leave room for them.
		RowsView* rows = new RowsView(rowsFrame);
		BScrollView* both = new BScrollView("both", rows, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0,
			true, true, B_FANCY_BORDER);
		parent->AddChild(both);
		// Called after the scroll view exists, because ScrollBar() finds no bars on a view that is
		// not yet a scroll target.
		_SetRanges(rows);

		// Vertical only, plain, highlighted as a focused list would be.
		BRect listFrame(frame.left + 340, frame.top + 1, frame.left + 500, frame.bottom - 1);
		RowsView* list = new RowsView(listFrame);
		BScrollView* plain = new BScrollView("plain", list, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0,
			false, true, B_PLAIN_BORDER);
		plain->SetBorderHighlighted(true);
		parent->AddChild(plain);
		// This view has no horizontal bar, so _SetRanges skips that half.
		_SetRanges(list);

		// A bar on its own, disabled (nothing to scroll), and one with range.
		BScrollBar* lone = new BScrollBar(BRect(frame.left + 530, frame.top, frame.right,
			frame.top + B_H_SCROLL_BAR_HEIGHT), "lone", nullptr, 0, 100, B_HORIZONTAL);
		lone->SetProportion(0.3f);
		lone->SetValue(40);
		parent->AddChild(lone);
		BScrollBar* empty = new BScrollBar(BRect(frame.left + 530, frame.top + 30,
			frame.right, frame.top + 30 + B_H_SCROLL_BAR_HEIGHT), "empty", nullptr, 0, 0,
			B_HORIZONTAL);
		parent->AddChild(empty);
		BScrollBar* upright = new BScrollBar(BRect(frame.right - B_V_SCROLL_BAR_WIDTH,
			frame.top + 60, frame.right, frame.bottom), "upright", nullptr, 0, 50, B_VERTICAL);
		// 50 is the top of the range, so the thumb rests at the lower end.
		upright->SetValue(50);
		parent->AddChild(upright);
	}

	// Bounds are inclusive, so the visible size is Height() + 1. With 137 of 1080 pixels visible
	// the range ends at 1080 - 137 = 943, where the last row touches the bottom edge, and the
	// proportion is about 0.13.
	static void _SetRanges(RowsView* rows)
	{
		BRect bounds = rows->Bounds();
		float height = RowsView::kRows * RowsView::kRowHeight;
		if (BScrollBar* bar = rows->ScrollBar(B_VERTICAL)) {
			bar->SetRange(0, height - (bounds.Height() + 1));
			bar->SetProportion((bounds.Height() + 1) / height);
			// The large step is one row less than the visible height, so a row of the previous
			// page stays in view.
			bar->SetSteps(RowsView::kRowHeight, bounds.Height() + 1 - RowsView::kRowHeight);
		}
		if (BScrollBar* bar = rows->ScrollBar(B_HORIZONTAL)) {
			bar->SetRange(0, RowsView::kWidth - (bounds.Width() + 1));
			bar->SetProportion((bounds.Width() + 1) / RowsView::kWidth);
			bar->SetSteps(10, bounds.Width() / 2);
		}
	}

	BStringView* fStatus = nullptr;
};

class GalleryApplication : public BApplication {
public:
	explicit GalleryApplication(bool showAlert)
		: BApplication("application/x-vnd.OwlTalk-Gallery"), fShowAlert(showAlert)
	{
	}

	void ReadyToRun() override
	{
		fWindow = new GalleryWindow;
		fWindow->Show();
		NewTextListGalleryWindow(false)->Show();
		// Posts the same message as the Warning button, so the alert is opened by the window's own
		// thread.
		if (fShowAlert)
			fWindow->PostMessage(kShowWarning);
	}

private:
	bool fShowAlert;
	// Not deleted here: a BWindow deletes itself when it quits.
	GalleryWindow* fWindow = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
	// Only the first argument is looked at, and argc is tested before argv[1] is read.
	bool showAlert = argc > 1 && std::strcmp(argv[1], "--alert") == 0;
	GalleryApplication application(showAlert);
	if (application.InitCheck() != B_OK) {
		std::fprintf(stderr, "gallery: cannot start the application\n");
		return 1;
	}
	// Returns once the quit request posted by the window has been accepted.
	application.Run();
	return 0;
}
