// A window's views as a screen reader finds them through Qt's accessibility
// interfaces (the ones Qt's AT-SPI bridge serves): roles, names, states,
// text and values; actions asked for through those interfaces reach the
// views; a list of ten thousand rows is served without an object per row.
// The offscreen platform has no bridge, so the tests turn Qt's accessibility
// on as a screen reader's arrival does.

#include "tests/platform/interface/InterfaceTestSupport.h"

#include <Button.h>
#include <CheckBox.h>
#include <ListItem.h>
#include <ListView.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <DisplayTesting.h>

#include <sstream>

namespace {

constexpr uint32 kOkay = 'okay';
constexpr uint32 kOpenRow = 'open';
constexpr uint32 kNew = 'new ';
constexpr uint32 kNameEntered = 'name';
constexpr int32 kRows = 10000;

// Records the messages the controls send it.
class FormWindow : public BWindow {
public:
	explicit FormWindow(std::shared_ptr<ViewLog> log)
		:
		BWindow(BRect(100, 100, 499, 499), "Form", B_TITLED_WINDOW, 0),
		fLog(std::move(log))
	{
		BMenuBar* bar = new BMenuBar(BRect(0, 0, 399, 19), "bar");
		BMenu* file = new BMenu("File");
		file->AddItem(new BMenuItem("New", new BMessage(kNew)));
		BMenuItem* autosave = new BMenuItem("Autosave", nullptr);
		autosave->SetMarked(true);
		file->AddItem(autosave);
		BMenuItem* print = new BMenuItem("Print", nullptr);
		print->SetEnabled(false);
		file->AddItem(print);
		file->AddSeparatorItem();
		file->AddItem(new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED)));
		bar->AddItem(file);
		bar->AddItem(new BMenu("Edit"));
		AddChild(bar);
		AddChild(new BStringView(BRect(10, 30, 200, 45), "label", "Fill in the form"));
		fName = new BTextControl(BRect(10, 50, 300, 70), "name", "Name:", "",
			new BMessage(kNameEntered));
		AddChild(fName);
		fRemember = new BCheckBox(BRect(10, 80, 200, 100), "remember", "Remember me", nullptr);
		AddChild(fRemember);
		fList = new BListView(BRect(10, 110, 280, 340), "rows");
		for (int32 i = 0; i < kRows; i++)
			fList->AddItem(new BStringItem(("row " + std::to_string(i)).c_str()));
		fList->SetInvocationMessage(new BMessage(kOpenRow));
		AddChild(new BScrollView("scroll", fList, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, false, true));
		BButton* okay = new BButton(BRect(300, 360, 380, 385), "okay", "OK", new BMessage(kOkay));
		AddChild(okay);
		SetDefaultButton(okay);
	}

	// A list view leaves its rows to their owner.
	~FormWindow() override
	{
		for (int32 i = fList->CountItems() - 1; i >= 0; i--)
			delete fList->RemoveItem(i);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kNew || message->what == kNameEntered) {
			fLog->Add({message->what == kNew ? "new" : "name entered"});
			return;
		}
		if (message->what == kOkay || message->what == kOpenRow) {
			int32 index = -1;
			message->FindInt32("index", &index);
			fLog->Add({message->what == kOkay ? "okay" : "open row " + std::to_string(index)});
			return;
		}
		BWindow::MessageReceived(message);
	}

	BTextControl* fName;
	BCheckBox* fRemember;
	BListView* fList;

private:
	std::shared_ptr<ViewLog> fLog;
};

class AccessibilityTest : public WindowFixture {
protected:
	void SetUp() override
	{
		ASSERT_EQ(DisplayTesting::SetAccessibilityActive(true, 5000000), kDisplayOK);
		fLog = std::make_shared<ViewLog>();
		fWindow = new FormWindow(fLog);
		Open(fWindow);
		ShowAndWait(fWindow);
	}

	void TearDown() override
	{
		WindowFixture::TearDown();
		DisplayTesting::SetAccessibilityActive(false, 5000000);
	}

	// The tree as the server answers it once the window is idle.
	std::string Tree(int32 items = 3)
	{
		EXPECT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		std::string text;
		EXPECT_EQ(DisplayTesting::DescribeAccessibleTree(fWindow->DisplayWindow(), &text, items,
			5000000), kDisplayOK);
		return text;
	}

	// The line of the first node whose line holds `part`.
	static std::string Line(const std::string& tree, const std::string& part)
	{
		std::istringstream lines(tree);
		std::string line;
		while (std::getline(lines, line)) {
			if (line.find(part) != std::string::npos)
				return line;
		}
		return "";
	}

	// The application's tree: its windows, and the pop-ups open over them.
	std::string ApplicationTree()
	{
		std::string text;
		EXPECT_EQ(DisplayTesting::DescribeAccessibleTree(0, &text, 3, 5000000), kDisplayOK);
		return text;
	}

	// What was announced since the last call, once `window` is idle.
	std::string Announced(BWindow* window)
	{
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		std::vector<std::string> taken;
		EXPECT_EQ(DisplayTesting::TakeAccessibleEvents(&taken, 5000000), kDisplayOK);
		std::string joined;
		for (const std::string& each : taken)
			joined += each + "\n";
		return joined;
	}

	static bool Has(const std::string& events, const std::string& line)
	{
		return events.find(line + "\n") != std::string::npos;
	}

	// What was announced until `line` was (or five seconds passed). What a
	// window hands on to another looper (a menu window's keys go to its
	// tracker, which then changes the menu) is not done when the window is
	// idle, so the announcement itself is waited for.
	std::string AnnouncedUntil(BWindow* window, const std::string& line)
	{
		std::string seen;
		bigtime_t deadline = system_time() + 5000000;
		do
			seen += Announced(window);
		while (!Has(seen, line) && system_time() < deadline);
		return seen;
	}

	display_status Act(const char* name, const char* action)
	{
		return DisplayTesting::DoAccessibleAction(fWindow->DisplayWindow(), name, action, 5000000);
	}

	std::shared_ptr<ViewLog> fLog;
	FormWindow* fWindow = nullptr;
};

TEST_F(AccessibilityTest, Tree_GivesEachControlItsRoleNameAndStates)
{
	std::string tree = Tree();
	struct Case {
		const char* node;      // the start of its line, after the indent
		const char* expected;  // a part of the same line
	};
	const Case cases[] = {
		{"window 'Form'", "children="},
		{"menu-bar ''", "children=2"},
		{"menu-item 'File'", "actions=Press,ShowMenu"},
		{"label 'Fill in the form'", "[]"},
		{"text 'Name:'", "[editable]"},
		{"check-box 'Remember me'", "actions=Press,Toggle,SetFocus"},
		{"list ''", "children=10000"},
		{"list-item 'row 0'", "actions=Press,SetFocus"},
		{"scroll-bar ''", "value=0 of 0.."},
		{"push-button 'OK'", "[default]"},
	};
	for (const Case& each : cases) {
		std::string line = Line(tree, each.node);
		EXPECT_NE(line, "") << each.node << " missing from\n" << tree;
		EXPECT_NE(line.find(each.expected), std::string::npos) << line;
	}
	// Ten thousand rows, and only the few asked for have objects.
	std::string count = Line(tree, "interfaces=");
	ASSERT_NE(count, "") << tree;
	EXPECT_LT(std::stoi(count.substr(count.find('=') + 1)), 50) << count;
	// The menu bar comes first, the default button last, as on the screen.
	EXPECT_LT(tree.find("menu-bar"), tree.find("text 'Name:'"));
	EXPECT_LT(tree.find("text 'Name:'"), tree.find("push-button 'OK'"));
}

TEST_F(AccessibilityTest, Actions_ReachTheViewsAndTheTreeFollows)
{
	// Press: the button invokes.
	ASSERT_EQ(Act("OK", "Press"), kDisplayOK);
	EXPECT_TRUE(fLog->WaitFor("okay", 1));

	// Toggle: the check box is checked, and says so.
	ASSERT_EQ(Act("Remember me", "Toggle"), kDisplayOK);
	EXPECT_NE(Line(Tree(), "check-box 'Remember me'").find("[checked]"), std::string::npos);
	{
		BAutolock locker(fWindow);
		EXPECT_EQ(fWindow->fRemember->Value(), B_CONTROL_ON);
	}

	// Focus and text: the field takes the focus and the inserted text, as
	// typed text would be (the caret after it).
	ASSERT_EQ(Act("Name:", "SetFocus"), kDisplayOK);
	ASSERT_EQ(Act("Name:", "insert:Żaneta"), kDisplayOK);
	std::string field = Line(Tree(), "text 'Name:'");
	EXPECT_NE(field.find("[focused editable]"), std::string::npos) << field;
	EXPECT_NE(field.find("text='Żaneta' caret=6"), std::string::npos) << field;
	{
		BAutolock locker(fWindow);
		EXPECT_STREQ(fWindow->fName->Text(), "Żaneta");
		EXPECT_TRUE(fWindow->fName->TextView()->IsFocus());
	}
	// Pressing a field is its Enter (a text entry's "activate"): the
	// control invokes.
	EXPECT_NE(field.find("actions=Press,SetFocus"), std::string::npos) << field;
	ASSERT_EQ(Act("Name:", "Press"), kDisplayOK);
	EXPECT_TRUE(fLog->WaitFor("name entered", 1));

	// A row far down: selecting it selects and focuses it in the list;
	// pressing it opens it.
	ASSERT_EQ(Act("row 7", "SetFocus"), kDisplayOK);
	EXPECT_NE(Line(Tree(10), "list-item 'row 7'").find("[focused selected]"), std::string::npos)
		<< Tree(10);
	ASSERT_EQ(Act("row 2", "Press"), kDisplayOK);
	EXPECT_TRUE(fLog->WaitFor("open row 2", 1));
	{
		BAutolock locker(fWindow);
		EXPECT_EQ(fWindow->fList->CurrentSelection(), 2);
	}
}

TEST_F(AccessibilityTest, Changes_MadeByTheProgramShowInTheTree)
{
	{
		BAutolock locker(fWindow);
		fWindow->fName->SetText("Ala");
		fWindow->fName->SetLabel("Your name:");
		fWindow->fRemember->SetEnabled(false);
		static_cast<BStringItem*>(fWindow->fList->ItemAt(1))->SetText("renamed");
		fWindow->fList->InvalidateItem(1);
		fWindow->fList->Select(1);
	}
	std::string tree = Tree();
	EXPECT_NE(Line(tree, "text 'Your name:'").find("text='Ala'"), std::string::npos) << tree;
	EXPECT_NE(Line(tree, "check-box 'Remember me'").find("[disabled]"), std::string::npos)
		<< tree;
	EXPECT_NE(Line(tree, "list-item 'renamed'").find("[selected]"), std::string::npos) << tree;
}

TEST_F(AccessibilityTest, Changes_AreAnnouncedAsTheyHappen)
{
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	ASSERT_EQ(DisplayTesting::RecordAccessibleEvents(true, 5000000), kDisplayOK);
	auto events = [this] {
		EXPECT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		std::vector<std::string> taken;
		EXPECT_EQ(DisplayTesting::TakeAccessibleEvents(&taken, 5000000), kDisplayOK);
		std::string joined;
		for (const std::string& each : taken)
			joined += each + "\n";
		return joined;
	};
	auto has = [](const std::string& events, const std::string& line) {
		return events.find(line + "\n") != std::string::npos;
	};
	// Whether a state announcement for `name` holds `state`; changes that
	// come before the next snapshot are announced together ("[focused
	// checked]"), so the state is looked for among the words.
	auto hasState = [](const std::string& events, const std::string& name,
			const std::string& state) {
		const std::string start = "state '" + name + "' [";
		for (size_t at = events.find(start); at != std::string::npos;
				at = events.find(start, at + 1)) {
			size_t end = events.find("]\n", at);
			std::string words = " " + events.substr(at + start.size(),
				end - at - start.size()) + " ";
			if (words.find(" " + state + " ") != std::string::npos)
				return true;
		}
		return false;
	};

	// Focus: Tab to the field (the first control) announces it.
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\t"), B_OK);
	std::string seen = events();
	EXPECT_TRUE(has(seen, "focus 'Name:'")) << seen;

	// Text typed: what was inserted, and the caret. Keys that come faster
	// than the tree is published are announced together, so the insertions
	// are read as a whole: in order, they spell what was typed.
	ASSERT_EQ(WindowTesting::TypeText(fWindow, "Ola"), B_OK);
	seen = events();
	std::string inserted;
	const std::string insertion = "text 'Name:' removed='' inserted='";
	for (size_t at = seen.find(insertion); at != std::string::npos;
			at = seen.find(insertion, at + 1)) {
		size_t start = at + insertion.size();
		size_t end = seen.find("'\n", start);
		ASSERT_NE(end, std::string::npos) << seen;
		inserted += seen.substr(start, end - start);
	}
	EXPECT_EQ(inserted, "Ola") << seen;
	EXPECT_TRUE(has(seen, "caret 'Name:'")) << seen;

	// A state: the check box checked by the keyboard.
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\t"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, " "), B_OK);
	seen = events();
	EXPECT_TRUE(has(seen, "focus 'Remember me'")) << seen;
	EXPECT_TRUE(hasState(seen, "Remember me", "checked")) << seen;

	// A name changed by the program, and a row selected far down the list
	// (its row announced, as the only one made for it).
	{
		BAutolock locker(fWindow);
		fWindow->fRemember->SetLabel("Keep me");
		fWindow->fList->Select(9000);
	}
	seen = events();
	EXPECT_TRUE(has(seen, "name 'Keep me'")) << seen;
	EXPECT_TRUE(has(seen, "selection 'row 9000'")) << seen;
	EXPECT_TRUE(hasState(seen, "row 9000", "selected")) << seen;

	// Nothing changed, nothing said.
	{
		BAutolock locker(fWindow);
		fWindow->fList->Invalidate();
	}
	seen = events();
	EXPECT_EQ(seen, "");
	ASSERT_EQ(DisplayTesting::RecordAccessibleEvents(false, 5000000), kDisplayOK);
}

// An open menu is one of the application's windows to a screen reader (Qt
// leaves pop-ups out of the application's children): the menu with its
// items by name and with their states, the highlighted one focused. Its
// opening, the highlight moving and its closing (the focus back in the
// window) are announced; pressing an item chooses it.
TEST_F(AccessibilityTest, OpenMenu_IsTheApplicationsWithItsItems_AndTheHighlightIsAnnounced)
{
	ASSERT_EQ(Act("Name:", "SetFocus"), kDisplayOK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(ApplicationTree().find("window 'File'"), std::string::npos) << ApplicationTree();
	ASSERT_EQ(DisplayTesting::RecordAccessibleEvents(true, 5000000), kDisplayOK);

	// Opened as F10 opens it: the first item highlighted (a menu of check
	// items is no choice of one; its marked item is not where it starts).
	ASSERT_EQ(Act("File", "ShowMenu"), kDisplayOK);
	BMenu* file = nullptr;
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow("File", &file);
	ASSERT_NE(menuWindow, nullptr);
	std::string seen = AnnouncedUntil(menuWindow, "focus 'New'");
	std::string tree = ApplicationTree();
	struct Case {
		const char* node;
		const char* expected;
	};
	const Case cases[] = {
		{"window 'File'", "children=1"},
		{"menu 'File'", "children=4"},
		{"menu-item 'New'", "[focused selected] actions=Press"},
		{"menu-item 'Autosave'", "[checked] actions=Press"},
		{"menu-item 'Print'", "[disabled] children"},
		{"menu-item 'Quit'", "[] actions=Press"},
	};
	for (const Case& each : cases) {
		std::string line = Line(tree, each.node);
		EXPECT_NE(line, "") << each.node << " missing from\n" << tree;
		EXPECT_NE(line.find(each.expected), std::string::npos) << line;
	}
	EXPECT_NE(Line(tree, "window 'Form'"), "") << tree;
	EXPECT_TRUE(Has(seen, "created 'File'")) << seen;
	EXPECT_TRUE(Has(seen, "shown 'File'")) << seen;
	EXPECT_TRUE(Has(seen, "focus 'New'")) << seen;

	// Down: the screen reader hears each item the highlight lands on, and
	// the highlight moves past the disabled one.
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1f"), B_OK);
	seen = AnnouncedUntil(menuWindow, "focus 'Autosave'");
	EXPECT_TRUE(Has(seen, "focus 'Autosave'")) << seen;
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1f"), B_OK);
	seen = AnnouncedUntil(menuWindow, "focus 'Quit'");
	EXPECT_TRUE(Has(seen, "focus 'Quit'")) << seen;
	EXPECT_FALSE(Has(seen, "focus 'Print'")) << seen;
	tree = ApplicationTree();
	EXPECT_NE(Line(tree, "menu-item 'Quit'").find("[focused selected]"), std::string::npos)
		<< tree;
	EXPECT_NE(Line(tree, "menu-item 'Autosave'").find("[checked]"), std::string::npos) << tree;

	// Escape: the menu goes from the application, the field has the focus.
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1b"), B_OK);
	ASSERT_EQ(MenuTesting::WaitForMenuClosed(file), B_OK);
	seen = AnnouncedUntil(fWindow, "focus 'Name:'");
	EXPECT_TRUE(Has(seen, "hidden 'File'")) << seen;
	EXPECT_TRUE(Has(seen, "focus 'Name:'")) << seen;
	EXPECT_EQ(ApplicationTree().find("window 'File'"), std::string::npos) << ApplicationTree();

	// An item pressed through its action is chosen.
	ASSERT_EQ(Act("File", "ShowMenu"), kDisplayOK);
	menuWindow = MenuTesting::WaitForMenuWindow(file);
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);
	ASSERT_EQ(DisplayTesting::DoAccessibleAction(menuWindow->DisplayWindow(), "New", "Press",
		5000000), kDisplayOK);
	EXPECT_TRUE(fLog->WaitFor("new", 1));
	EXPECT_EQ(MenuTesting::WaitForMenuClosed(file), B_OK);
	ASSERT_EQ(DisplayTesting::RecordAccessibleEvents(false, 5000000), kDisplayOK);
}

}  // namespace
