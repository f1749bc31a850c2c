// The light display's status item against a real private dbus-daemon and
// our own StatusNotifierWatcher (status_watcher), in this process: frames
// handed in through LiteFrames come out as the item's icon, the watcher's
// clicks and menu choices come back through the sink, and the item follows
// the watcher and the bus as they come and go.

#include <DisplayStatusItem.h>

#include <platform/litedisplay/LiteFrames.h>
#include <tests/platform/deskbar/TrayProcess.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Events = std::vector<display_status_item_event>;

// What the item told its sink, in order.
class Recorder : public DisplayStatusItemSink {
public:
	// The lock lets events arrive on another thread than the one that reads them in the test. Each
	// event is copied into the record in the order of the calls.
	void StatusItemEvent(display_status_item_id, const display_status_item_event& event)
		override
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			fEvents.push_back(event);
		}
		// Notified after the lock is released, so a woken waiter can take fLock at once.
		fChanged.notify_all();
	}

	// The condition gets the whole record, not only what is new, so an event that came before the
	// call counts too. It runs with fLock held and must not call Recorded() or WaitFor() on the
	// same recorder. Gives false when the time runs out with the condition still unmet.
	bool WaitFor(const std::function<bool(const Events&)>& condition, double seconds = 15)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::duration<double>(seconds),
			[&] { return condition(fEvents); });
	}

	// A copy, so the caller can index and walk it while more events come in.
	Events Recorded()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fEvents;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	Events fEvents;
};

// Whether the last shown/hidden event is of `type`.
std::function<bool(const Events&)>
LastVisibility(uint32_t type)
{
	// `type` is captured by value because the returned function outlives this call. Walking from
	// the back skips clicks and menu choices: after shown, activate, the last visibility is still
	// shown. With neither event recorded the answer is false for both types.
	return [type](const Events& events) {
		for (auto event = events.rbegin(); event != events.rend(); ++event) {
			if (event->type == kStatusItemShown || event->type == kStatusItemHidden)
				return event->type == type;
		}
		return false;
	};
}

size_t
CountOf(const Events& events, uint32_t type)
{
	size_t count = 0;
	for (const display_status_item_event& event : events)
		count += event.type == type ? 1 : 0;
	return count;
}

// In a menu choice, x is the entry's index in the vector given to SetMenu and y is the revision
// given with it.
std::vector<display_status_item_event>
Choices(const Events& events)
{
	std::vector<display_status_item_event> choices;
	for (const display_status_item_event& event : events) {
		if (event.type == kStatusItemMenuChosen)
			choices.push_back(event);
	}
	return choices;
}

// The light display's bus threads running now (they are named so).
int
BusThreads()
{
	// Linux lists each thread of the process as a folder here, with its name in "comm". A thread
	// that ends during the walk gives no name and is not counted. If the folder can't be opened
	// the loop has nothing to walk and the count is 0.
	int count = 0;
	std::error_code error;
	for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
		std::ifstream comm(task.path() / "comm");
		std::string name;
		if (std::getline(comm, name) && name == "owltalk-bus")
			count++;
	}
	return count;
}

// Waits until no bus thread runs (the last item went).
bool
WaitForNoBusThread(double seconds = 10)
{
	// Polls, looking at the count before the deadline, so a thread that is already gone gives true
	// whatever `seconds` is.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (BusThreads() != 0) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		usleep(5000);
	}
	return true;
}

// The first icon the watcher reports, as ARGB pixels.
struct ReportedIcon {
	int width = 0;
	int height = 0;
	// The size of the second, doubled picture in the watcher's answer; its pixels are not kept. A
	// 2 x 2 frame is expected to give 4 x 4 here.
	int doubleWidth = 0;
	int doubleHeight = 0;
	std::vector<uint32_t> pixels;
};

// Reads "icon width height pixels doubleWidth doubleHeight", where the pixels are one word of
// eight hex digits each. An item without a picture answers "icon 0 0 - 0 0": "-" is one character
// where 0 are wanted, so the result is false. The sizes in `icon` are overwritten even then.
bool
ParseIcon(const std::string& line, ReportedIcon* icon)
{
	std::istringstream words(line.substr(line.find("icon ")));
	std::string tag;
	std::string hex;
	words >> tag >> icon->width >> icon->height >> hex >> icon->doubleWidth
		>> icon->doubleHeight;
	// Checked before the word is cut up, so each substr below gets a full eight digits: 2 x 2
	// needs 32.
	if (tag != "icon" || hex.size() != size_t(icon->width) * icon->height * 8)
		return false;
	// A test may pass the same ReportedIcon again, and the old pixels must not stay in front of
	// the new ones.
	icon->pixels.clear();
	for (size_t i = 0; i < hex.size(); i += 8)
		icon->pixels.push_back(static_cast<uint32_t>(std::stoul(hex.substr(i, 8), nullptr, 16)));
	return true;
}

// Nothing here compares the number of pixels with the size; the caller gives width * height of
// them, as 0xAARRGGBB.
litedisplay::Frame
MakeFrame(int32_t width, int32_t height, std::vector<uint32_t> pixels)
{
	litedisplay::Frame frame;
	frame.width = width;
	frame.height = height;
	frame.pixels = std::move(pixels);
	return frame;
}

// Output of a program run to its end, whitespace folded to single spaces.
std::string
RunProgram(const std::vector<std::string>& arguments)
{
	TrayProcess process;
	if (!process.Start(arguments))
		return "cannot start " + arguments[0];
	// The exit status is not looked at, because an error reply is an answer too: the properties
	// test searches the text for "UnknownProperty".
	process.Wait(15);
	std::string folded;
	// Folding lets a test search dbus-send's indented, many-line output with a one-line string.
	// Leading whitespace is dropped, and a single space may stay at the end.
	for (char c : process.Log()) {
		// The cast is needed because isspace is undefined for negative values, which bytes of
		// UTF-8 text can be as plain char.
		if (std::isspace(static_cast<unsigned char>(c))) {
			if (!folded.empty() && folded.back() != ' ')
				folded += ' ';
		} else
			folded += c;
	}
	return folded;
}

// Whether `name` has an owner on the session bus.
bool
HasOwner(const std::string& name)
{
	// dbus-send finds the bus through DBUS_SESSION_BUS_ADDRESS, so this asks the bus the test has
	// set. A query that fails also reads as not owned, since only "boolean true" counts.
	return RunProgram({"/usr/bin/dbus-send", "--session", "--print-reply",
		"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
		"org.freedesktop.DBus.NameHasOwner", "string:" + name}).find("boolean true")
		!= std::string::npos;
}

// Waits until `name` is owned (or not).
bool
WaitForOwner(const std::string& name, bool owned, double seconds = 15)
{
	// Each look runs a program, and the deadline is checked only between looks, so the call can
	// last longer than `seconds`.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (HasOwner(name) != owned) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		usleep(20000);
	}
	return true;
}

// The colour without alpha. Frames carry it opaque, as 0xff000000 | kKeyColor = 0xff80807f.
constexpr uint32_t kKeyColor = 0x80807f;

}	// namespace


// Gives each test its own bus and recorder; the watcher is started by the test, so that its
// absence can be tested too. Resetting fWatcher or fBus is how a test makes that process go away.
class LiteStatusItemTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Tests end the watcher and the bus on purpose. With the signal ignored, a write to a
		// closed pipe or socket fails with an error instead of ending the test program.
		signal(SIGPIPE, SIG_IGN);
		fBus = std::make_unique<TrayProcess>();
		// --nofork keeps the daemon as the child itself, so signals sent through fBus reach it.
		// --print-address is how the test learns the address the daemon chose.
		ASSERT_TRUE(fBus->Start({"/usr/bin/dbus-daemon", "--session", "--nofork",
			"--print-address"}));
		std::string address;
		ASSERT_TRUE(fBus->WaitFor("unix:", &address)) << fBus->Log();
		// Must be set before an item is created or a child is started: the item connects through
		// it, and children such as the watcher and dbus-send inherit it.
		setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
		fRecorder = std::make_shared<Recorder>();
	}

	void TearDown() override
	{
		// 0 means there is no item: the test never got as far as creating one, or destroyed it
		// itself.
		if (fItem != 0)
			DisplayStatusItem::Destroy(fItem);
		// The latest frame of a window is kept even without an item, and all tests of this fixture
		// use kWindow. Left in place, it would give the next test's item an icon from the start,
		// where the icon test expects none.
		litedisplay::ForgetWindow(kWindow);
		// The bus thread ends with its last item, before the bus goes.
		EXPECT_TRUE(WaitForNoBusThread()) << BusThreads();
		fWatcher.reset();
		fBus.reset();
		// An address nobody listens on. Unsetting the variable would not do the same, as libdbus
		// then looks for a bus in its default places.
		setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/owltalk-test-no-bus", 1);
	}

	void StartWatcher()
	{
		fWatcher = std::make_unique<TrayProcess>();
		// Returns only after "watching", so an item created next finds a watcher.
		ASSERT_TRUE(fWatcher->Start({STATUS_WATCHER}));
		ASSERT_TRUE(fWatcher->WaitFor("watching")) << fWatcher->Log();
	}

	// An item for kWindow, registered with the watcher.
	void CreateShownItem()
	{
		// The asserts here leave only this method, so tests wrap the call in
		// ASSERT_NO_FATAL_FAILURE to stop as well. Both ends are waited for: the watcher has the
		// registration, and the sink has heard that the item is shown.
		StartWatcher();
		fItem = DisplayStatusItem::Create(kWindow, "owltalk", kKeyColor, fRecorder);
		ASSERT_TRUE(fWatcher->WaitFor("registered org.kde.StatusNotifierItem-", &fService))
			<< fWatcher->Log();
		// Cuts the line to the bus name: "registered org.kde.StatusNotifierItem-123-1" becomes
		// "org.kde.StatusNotifierItem-123-1".
		fService = fService.substr(fService.find("org.kde"));
		ASSERT_TRUE(fRecorder->WaitFor(LastVisibility(kStatusItemShown)));
	}

	// Sends `command` to the watcher and gives its answer, the line that
	// starts with `answer`.
	std::string Ask(const std::string& command, const std::string& answer)
	{
		std::string line;
		EXPECT_TRUE(fWatcher->Send(command));
		// WaitFor finds the text anywhere in a line, so lines that only contain it are passed
		// over: for the answer "status", "newstatus Active" contains "status " but does not start
		// with it. If no answer comes, the failure is recorded and an empty string is returned.
		do {
			if (!fWatcher->WaitFor(answer + " ", &line)) {
				ADD_FAILURE() << command << "\n" << fWatcher->Log();
				return std::string();
			}
		} while (line.rfind(answer + " ", 0) != 0);
		return line;
	}

	// The items of this fixture live in the test's own process, so its pid is the one in the name.
	std::string ServiceName(display_status_item_id item) const
	{
		return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-"
			+ std::to_string(item);
	}

	static constexpr display_window_id kWindow = 4242;

	std::unique_ptr<TrayProcess> fBus;
	std::unique_ptr<TrayProcess> fWatcher;
	std::shared_ptr<Recorder> fRecorder;
	display_status_item_id fItem = 0;
	// The item's bus name as the watcher reported it; only CreateShownItem sets it.
	std::string fService;
};


TEST_F(LiteStatusItemTest, Icon_IsTheFrameWithTheKeyColourTransparent_AnnouncedOnChangeOnly)
{
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	// No frame has been handed in yet, so both sizes are zero.
	EXPECT_EQ(Ask("icon", "icon"), "icon 0 0 - 0 0");

	// 2 x 2: red, the key colour, green, a colour one off the key.
	litedisplay::NotifyFrame(kWindow, MakeFrame(2, 2,
		{0xffff0000, 0xff000000 | kKeyColor, 0xff00ff00, 0xff80807e}));
	ASSERT_TRUE(fWatcher->WaitFor("newicon")) << fWatcher->Log();
	ReportedIcon icon;
	ASSERT_TRUE(ParseIcon(Ask("icon", "icon"), &icon)) << fWatcher->Log();
	EXPECT_EQ(icon.width, 2);
	EXPECT_EQ(icon.height, 2);
	EXPECT_EQ(icon.doubleWidth, 4);
	EXPECT_EQ(icon.doubleHeight, 4);
	// Only an exact match of the key colour turns into 0, alpha included: 0xff80807f goes,
	// 0xff80807e stays opaque.
	EXPECT_EQ(icon.pixels, (std::vector<uint32_t>{0xffff0000, 0x00000000, 0xff00ff00,
		0xff80807e}));

	// The same picture again says nothing; the title change after it is
	// the next thing the watcher hears.
	litedisplay::NotifyFrame(kWindow, MakeFrame(2, 2,
		{0xffff0000, 0xff000000 | kKeyColor, 0xff00ff00, 0xff80807e}));
	DisplayStatusItem::SetTitle(fItem, "after", "after");
	std::string line;
	// Matches either signal. Had the repeated frame been announced, "newicon" would be the line
	// found here.
	ASSERT_TRUE(fWatcher->WaitFor("new", &line)) << fWatcher->Log();
	EXPECT_EQ(line, "newtooltip");

	// A picture of another size is new.
	litedisplay::NotifyFrame(kWindow, MakeFrame(1, 1, {0xff123456}));
	ASSERT_TRUE(fWatcher->WaitFor("newicon")) << fWatcher->Log();
	ASSERT_TRUE(ParseIcon(Ask("icon", "icon"), &icon)) << fWatcher->Log();
	EXPECT_EQ(icon.pixels, std::vector<uint32_t>{0xff123456});
	EXPECT_EQ(icon.doubleWidth, 2);
}


TEST_F(LiteStatusItemTest, Icon_LatestFrameBeforeTheItemIsShownAtOnce)
{
	// There is no item for kWindow yet; the one created next takes this frame up, so no "newicon"
	// is waited for.
	litedisplay::NotifyFrame(kWindow, MakeFrame(1, 2, {0xff000000 | kKeyColor, 0xff0000ff}));
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	ReportedIcon icon;
	ASSERT_TRUE(ParseIcon(Ask("icon", "icon"), &icon)) << fWatcher->Log();
	EXPECT_EQ(icon.width, 1);
	EXPECT_EQ(icon.height, 2);
	EXPECT_EQ(icon.pixels, (std::vector<uint32_t>{0x00000000, 0xff0000ff}));
}


TEST_F(LiteStatusItemTest, TitleToolTipAndAttention_ReachTheTray)
{
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	DisplayStatusItem::SetTitle(fItem, "OwlTalk: 2 unread", "Ala: cześć");
	ASSERT_TRUE(fWatcher->WaitFor("newtooltip")) << fWatcher->Log();
	EXPECT_EQ(Ask("tooltip", "tooltip"), "tooltip OwlTalk: 2 unread|Ala: cześć");

	// Text that is not UTF-8 goes as replacement characters, not as a
	// reason for libdbus to end the program.
	DisplayStatusItem::SetTitle(fItem, "bad \xff\xc3", "x\xe2\x82");
	ASSERT_TRUE(fWatcher->WaitFor("newtooltip")) << fWatcher->Log();
	// One replacement character for each bad byte: \xff and the cut-off \xc3 give two, and the
	// unfinished \xe2\x82 gives two as well, not one for the whole sequence.
	EXPECT_EQ(Ask("tooltip", "tooltip"), "tooltip bad \xef\xbf\xbd\xef\xbf\xbd|x\xef\xbf\xbd\xef\xbf\xbd");

	litedisplay::NotifyFrame(kWindow, MakeFrame(3, 1, {0xff010203, 0xff040506, 0xff070809}));
	ASSERT_TRUE(fWatcher->WaitFor("newicon")) << fWatcher->Log();
	// The attention icon is empty until attention is asked for, then has the size of the 3 x 1
	// frame, and is empty again afterwards.
	EXPECT_EQ(Ask("attentionicon", "attentionicon"), "attentionicon 0 0");
	DisplayStatusItem::SetNeedsAttention(fItem, true);
	ASSERT_TRUE(fWatcher->WaitFor("newstatus NeedsAttention")) << fWatcher->Log();
	EXPECT_EQ(Ask("status", "status"), "status NeedsAttention");
	EXPECT_EQ(Ask("attentionicon", "attentionicon"), "attentionicon 3 1");
	DisplayStatusItem::SetNeedsAttention(fItem, false);
	ASSERT_TRUE(fWatcher->WaitFor("newstatus Active")) << fWatcher->Log();
	EXPECT_EQ(Ask("status", "status"), "status Active");
	EXPECT_EQ(Ask("attentionicon", "attentionicon"), "attentionicon 0 0");
}


TEST_F(LiteStatusItemTest, TrayClicks_ComeBackWithTheirPositions)
{
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	struct Case {
		const char* command;
		uint32_t type;
		int32_t x;
		int32_t y;
	} cases[] = {
		{"activate", kStatusItemActivate, 10, 20},
		{"context", kStatusItemContextMenu, -5, 1079},
		{"secondary", kStatusItemSecondaryActivate, 0, 0},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.command);
		// Taken before the command is sent, so that Recorded()[before] is the first event the
		// click caused.
		size_t before = fRecorder->Recorded().size();
		ASSERT_TRUE(fWatcher->Send(std::string(test.command) + " " + std::to_string(test.x)
			+ " " + std::to_string(test.y)));
		ASSERT_TRUE(fRecorder->WaitFor([&](const Events& events) {
			return events.size() > before;
		}));
		display_status_item_event event = fRecorder->Recorded()[before];
		EXPECT_EQ(event.type, test.type);
		EXPECT_EQ(event.x, test.x);
		EXPECT_EQ(event.y, test.y);
	}
}


TEST_F(LiteStatusItemTest, Menu_LayoutChoicesAndUpdates)
{
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	// Entries get ids from 1 in their order, so menu[0] is 1 and menu[4] is 5. Of the flags, the
	// first is enabled, the third radio and the fourth marked.
	std::vector<display_status_menu_item> menu(5);
	menu[0] = {"Dostępny", true, false, true, true};
	menu[1] = {"Zaraz wracam", true, false, true, false};
	menu[2].separator = true;
	menu[3] = {"Opis_stanu", false, false, false, false};
	menu[4] = {"Pokaż okno", true, false, false, true};
	// The watcher listens to the menu once it knows where it is.
	EXPECT_EQ(Ask("menu", "menu"), "menu /MenuBar");
	DisplayStatusItem::SetMenu(fItem, menu, 7);
	ASSERT_TRUE(fWatcher->WaitFor("layoutupdated")) << fWatcher->Log();
	// The line starts with the revision, 7. The underscore is doubled because a single one in a
	// dbusmenu label marks the access key.
	EXPECT_EQ(Ask("layout", "layout"), "layout 7 1 Dostępny radio=1 | 2 Zaraz wracam radio=0 "
		"| 3 separator | 4 Opis__stanu enabled=0 | 5 Pokaż okno check=1");

	// Only enabled entries are choices; each comes with its revision.
	for (const char* id : {"2", "3", "4", "5"})
		EXPECT_EQ(Ask(std::string("click ") + id, "clicked"), std::string("clicked ") + id + " ok");
	// Clicks on the separator and the disabled entry are answered "ok" without becoming choices;
	// an id outside the menu is an error.
	EXPECT_NE(Ask("click 9", "clicked").find("no menu item 9"), std::string::npos);
	// The last click, 5, is on an enabled entry, so once its choice is in, a wrong one from 3 or 4
	// would be recorded ahead of it and break the count below.
	ASSERT_TRUE(fRecorder->WaitFor([](const Events& events) {
		return Choices(events).size() >= 2;
	}));
	Events choices = Choices(fRecorder->Recorded());
	ASSERT_EQ(choices.size(), 2u);
	// Ids count from 1 but x from 0: click 2 gives x 1, and click 5 gives x 4.
	EXPECT_EQ(choices[0].x, 1);
	EXPECT_EQ(choices[0].y, 7);
	EXPECT_EQ(choices[1].x, 4);
	EXPECT_EQ(choices[1].y, 7);

	// The same layout with another mark: updated in place.
	menu[0].marked = false;
	// The mark moves from id 1 to id 2 while the revision stays 7, so the ids the watcher holds
	// remain valid.
	menu[1].marked = true;
	DisplayStatusItem::SetMenu(fItem, menu, 7);
	ASSERT_TRUE(fWatcher->WaitFor("propertiesupdated")) << fWatcher->Log();
	// Id 6 is past the five entries and is left out of the answer.
	EXPECT_EQ(Ask("props 1 2 6", "props"), "props 1 Dostępny radio=0 | 2 Zaraz wracam radio=1");

	// A new revision is a new layout.
	menu.pop_back();
	DisplayStatusItem::SetMenu(fItem, menu, 8);
	ASSERT_TRUE(fWatcher->WaitFor("layoutupdated")) << fWatcher->Log();
	EXPECT_EQ(Ask("layout", "layout"), "layout 8 1 Dostępny radio=0 | 2 Zaraz wracam radio=1 "
		"| 3 separator | 4 Opis__stanu enabled=0");
	EXPECT_EQ(Ask("click 1", "clicked"), "clicked 1 ok");
	// The two earlier choices are still in the record, so the new one is the third, at index 2,
	// and carries revision 8.
	ASSERT_TRUE(fRecorder->WaitFor([](const Events& events) {
		return Choices(events).size() >= 3;
	}));
	EXPECT_EQ(Choices(fRecorder->Recorded())[2].y, 8);
}


TEST_F(LiteStatusItemTest, Properties_AnswerInTheTypesTraysRead)
{
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	DisplayStatusItem::SetTitle(fItem, "OwlTalk", "tip");
	// The item has the new title by now, so the GetAll below reads it.
	ASSERT_TRUE(fWatcher->WaitFor("newtooltip")) << fWatcher->Log();
	// dbus-send asks the item directly, without the watcher, and prints the type of each value,
	// which is what is compared.
	const std::string all = RunProgram({"/usr/bin/dbus-send", "--session", "--print-reply",
		"--dest=" + fService, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.GetAll",
		"string:org.kde.StatusNotifierItem"});
	for (const char* expected : {
			"string \"Category\" variant string \"ApplicationStatus\"",
			"string \"Id\" variant string \"owltalk\"",
			"string \"Title\" variant string \"OwlTalk\"",
			"string \"Status\" variant string \"Active\"",
			"string \"WindowId\" variant int32 0",
			"string \"IconName\" variant string \"\"",
			"string \"ItemIsMenu\" variant boolean false",
			"string \"Menu\" variant object path \"/MenuBar\"",
			"string \"ToolTip\" variant struct { string \"\" array [ ] string \"OwlTalk\" "
				"string \"tip\" }"}) {
		EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
	}
	const std::string unknown = RunProgram({"/usr/bin/dbus-send", "--session", "--print-reply",
		"--dest=" + fService, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
		"string:org.kde.StatusNotifierItem", "string:Nothing"});
	EXPECT_NE(unknown.find("UnknownProperty"), std::string::npos) << unknown;

	const std::string menu = RunProgram({"/usr/bin/dbus-send", "--session", "--print-reply",
		"--dest=" + fService, "/MenuBar", "org.freedesktop.DBus.Properties.GetAll",
		"string:com.canonical.dbusmenu"});
	EXPECT_NE(menu.find("string \"Version\" variant uint32 3"), std::string::npos) << menu;

	for (const char* path : {"/StatusNotifierItem", "/MenuBar"}) {
		const std::string xml = RunProgram({"/usr/bin/dbus-send", "--session", "--print-reply",
			"--dest=" + fService, path, "org.freedesktop.DBus.Introspectable.Introspect"});
		// The letter after the slash tells the paths apart: 'S' for /StatusNotifierItem, 'M' for
		// /MenuBar.
		EXPECT_NE(xml.find(std::string("<interface name=\"")
			+ (path[1] == 'S' ? "org.kde.StatusNotifierItem" : "com.canonical.dbusmenu")),
			std::string::npos) << xml;
		EXPECT_NE(xml.find("</node>"), std::string::npos) << xml;
	}
}


TEST_F(LiteStatusItemTest, Watcher_GoingHidesTheItem_ANewOneShowsItAgain)
{
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	fWatcher.reset();
	ASSERT_TRUE(fRecorder->WaitFor(LastVisibility(kStatusItemHidden)));
	StartWatcher();
	std::string line;
	// StartWatcher made a new process with its own log, so this registration can't be the first
	// one. The item comes back under the same bus name.
	ASSERT_TRUE(fWatcher->WaitFor("registered", &line)) << fWatcher->Log();
	EXPECT_NE(line.find(fService), std::string::npos) << line;
	ASSERT_TRUE(fRecorder->WaitFor(LastVisibility(kStatusItemShown)));
	// The new watcher reaches the item as the old one did.
	DisplayStatusItem::SetTitle(fItem, "again", "again");
	ASSERT_TRUE(fWatcher->WaitFor("newtooltip")) << fWatcher->Log();
	EXPECT_EQ(Ask("tooltip", "tooltip"), "tooltip again|again");
	// One shown event for each watcher, with no repeats.
	EXPECT_EQ(CountOf(fRecorder->Recorded(), kStatusItemShown), 2u);
}


TEST_F(LiteStatusItemTest, Watcher_AbsentAtFirst_HiddenThenShownWhenOneAppears)
{
	fItem = DisplayStatusItem::Create(kWindow, "owltalk", kKeyColor, fRecorder);
	ASSERT_TRUE(fRecorder->WaitFor(LastVisibility(kStatusItemHidden)));
	StartWatcher();
	// CreateShownItem was not used, so fService is empty and the name is built from the item's id.
	ASSERT_TRUE(fWatcher->WaitFor("registered " + ServiceName(fItem))) << fWatcher->Log();
	ASSERT_TRUE(fRecorder->WaitFor(LastVisibility(kStatusItemShown)));
}


TEST_F(LiteStatusItemTest, Watcher_ThatDoesNotAnswer_LeavesTheItemResponsive)
{
	StartWatcher();
	// The watcher owns its name but answers nothing while stopped.
	fWatcher->Kill(SIGSTOP);
	fItem = DisplayStatusItem::Create(kWindow, "owltalk", kKeyColor, fRecorder);
	// The name is owned before the registration is answered, which gives the call below somewhere
	// to go.
	ASSERT_TRUE(WaitForOwner(ServiceName(fItem), true));
	// The registration is still unanswered here. An item that blocked waiting for the watcher
	// could not reply to Activate within the ten seconds.
	const std::string reply = RunProgram({"/usr/bin/dbus-send", "--session", "--print-reply",
		"--reply-timeout=10000", "--dest=" + ServiceName(fItem), "/StatusNotifierItem",
		"org.kde.StatusNotifierItem.Activate", "int32:3", "int32:4"});
	EXPECT_NE(reply.find("method return"), std::string::npos) << reply;
	ASSERT_TRUE(fRecorder->WaitFor([](const Events& events) {
		return CountOf(events, kStatusItemActivate) == 1;
	}));
	// Shown is told only after the watcher has answered, which it does once it is continued below.
	EXPECT_EQ(CountOf(fRecorder->Recorded(), kStatusItemShown), 0u);
	fWatcher->Kill(SIGCONT);
	ASSERT_TRUE(fRecorder->WaitFor(LastVisibility(kStatusItemShown)));
}


TEST_F(LiteStatusItemTest, Bus_GoingAway_HidesTheItem)
{
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	fWatcher.reset();
	ASSERT_TRUE(fRecorder->WaitFor(LastVisibility(kStatusItemHidden)));
	// The item is already hidden, so LastVisibility would be true at once. Counting the events
	// first makes the wait ask for a further hidden event, caused by the loss of the bus.
	size_t before = fRecorder->Recorded().size();
	fBus.reset();
	ASSERT_TRUE(fRecorder->WaitFor([before](const Events& events) {
		return events.size() > before && events.back().type == kStatusItemHidden;
	}));
	// Calls on an item without a bus do nothing harmful.
	DisplayStatusItem::SetTitle(fItem, "t", "t");
	DisplayStatusItem::SetNeedsAttention(fItem, true);
	DisplayStatusItem::SetMenu(fItem, {display_status_menu_item{"a"}}, 2);
	litedisplay::NotifyFrame(kWindow, MakeFrame(1, 1, {0xff000000}));
}


TEST_F(LiteStatusItemTest, LastItemGone_ReleasesItsNameAndEndsTheBusThread)
{
	ASSERT_NO_FATAL_FAILURE(CreateShownItem());
	EXPECT_EQ(BusThreads(), 1);
	DisplayStatusItem::Destroy(fItem);
	// Keeps TearDown from destroying the item a second time.
	fItem = 0;
	EXPECT_TRUE(WaitForNoBusThread()) << BusThreads();
	EXPECT_TRUE(WaitForOwner(fService, false));

	// Another item later gets a bus thread and a name of its own.
	fItem = DisplayStatusItem::Create(kWindow, "owltalk", kKeyColor, fRecorder);
	ASSERT_TRUE(fWatcher->WaitFor("registered " + ServiceName(fItem))) << fWatcher->Log();
	// Both items report to the same recorder, so the second item's shown event brings the count to
	// 2.
	ASSERT_TRUE(fRecorder->WaitFor([](const Events& events) {
		return CountOf(events, kStatusItemShown) == 2;
	}));
}


TEST_F(LiteStatusItemTest, ProgramEndingWithItsItemUp_ExitsAndLeavesTheBus)
{
	StartWatcher();
	struct Case {
		const char* name;
		bool busStopped;  // the bus answers nothing while the program ends
	} cases[] = {{"bus running", false}, {"bus stopped", true}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		TrayProcess program;
		ASSERT_TRUE(program.Start({STATUS_ITEM_PROGRAM}));
		std::string line;
		ASSERT_TRUE(program.WaitFor("item ", &line)) << program.Log();
		ASSERT_TRUE(program.WaitFor("shown")) << program.Log();
		// The item belongs to the child, so the name has the child's pid and the id it printed:
		// "item 1" gives "1" after the space.
		const std::string service = "org.kde.StatusNotifierItem-"
			+ std::to_string(program.Pid()) + "-" + line.substr(line.find(' ') + 1);
		ASSERT_TRUE(HasOwner(service));
		if (test.busStopped)
			fBus->Kill(SIGSTOP);
		ASSERT_TRUE(program.Send("exit"));
		// With the bus stopped, this fails if the program waits at its exit for an answer from the
		// bus.
		EXPECT_EQ(program.Wait(10), 0) << program.Log();
		if (test.busStopped)
			fBus->Kill(SIGCONT);
		// The query needs a running bus, so a stopped one is continued first. It then sees that
		// the program's connection is closed and releases the name.
		EXPECT_TRUE(WaitForOwner(service, false));
	}
}


// Without a session bus the item is hidden at once, and nothing more.
TEST(LiteStatusItemNoBusTest, HiddenAtOnce)
{
	// A writable array, because mkdtemp puts the real name in place of the X's.
	char folder[] = "/tmp/owltalk-lite-bus-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	// A plain file where a socket is expected, so connecting to it fails.
	const std::string notABus = std::string(folder) + "/not-a-socket";
	std::ofstream(notABus) << "x";
	// Copied into a string, since the setenv calls below may invalidate the pointer getenv gives.
	const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") != nullptr
		? std::getenv("XDG_RUNTIME_DIR") : "";
	struct Case {
		const char* name;
		const char* address;  // null: unset
	} cases[] = {
		{"no such socket", "unix:path=/nonexistent/owltalk-no-bus"},
		{"not a socket", nullptr},
		{"not an address", "this is not an address"},
		{"unset, no user bus", nullptr},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		std::string address = test.address != nullptr ? test.address : "";
		// This address depends on the temporary folder, so the table can't hold it and the case is
		// picked by its name.
		if (std::string(test.name) == "not a socket")
			address = "unix:path=" + notABus;
		if (address.empty())
			unsetenv("DBUS_SESSION_BUS_ADDRESS");
		else
			setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
		// With the address unset, libdbus looks for a socket named "bus" in this folder. Pointing
		// it at the temporary one, which has none, keeps the user's real bus out of the test.
		setenv("XDG_RUNTIME_DIR", folder, 1);
		auto recorder = std::make_shared<Recorder>();
		display_status_item_id item = DisplayStatusItem::Create(77, "owltalk", -1, recorder);
		EXPECT_TRUE(recorder->WaitFor(LastVisibility(kStatusItemHidden)));
		DisplayStatusItem::SetTitle(item, "t", "t");
		DisplayStatusItem::SetMenu(item, {display_status_menu_item{"a"}}, 1);
		litedisplay::NotifyFrame(77, MakeFrame(1, 1, {0xff000000}));
		DisplayStatusItem::Destroy(item);
		EXPECT_TRUE(WaitForNoBusThread());
		// Only the hidden event: the title, menu and frame caused none. Read after the bus thread
		// is gone, so no late event from it can be missed. The recorder is new for each case, so
		// the count starts at 0.
		EXPECT_EQ(recorder->Recorded().size(), 1u);
	}
	litedisplay::ForgetWindow(77);
	setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
	setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/owltalk-test-no-bus", 1);
	std::filesystem::remove_all(folder);
}


// RunProgram and HasOwner read a short program's answer by TrayProcess::Wait:
// what the program wrote before it ended is in the log, also when it had
// ended before Wait looked (a test thread that lost the processor to a
// busy machine for a moment).
TEST(LiteStatusItemToolsTest, Wait_KeepsWhatAProgramWroteBeforeItEnded)
{
	TrayProcess process;
	ASSERT_TRUE(process.Start({"/bin/sh", "-c", "echo first line; echo second line"}));
	// Ended, not yet reaped.
	siginfo_t info{};
	// Blocks until the shell has ended, and WNOWAIT leaves it to be reaped, so Wait below can
	// still collect its status. This makes sure the program ends before Wait looks, rather than
	// leaving it to timing.
	ASSERT_EQ(waitid(P_PID, static_cast<id_t>(process.Pid()), &info, WEXITED | WNOWAIT), 0);
	EXPECT_EQ(process.Wait(5), 0);
	EXPECT_EQ(process.Log(), "first line\nsecond line\n");
}
