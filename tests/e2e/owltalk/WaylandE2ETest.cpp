// OwlTalk in a Wayland session: the installed program on Qt's wayland
// platform, a client of a headless Weston in a runtime folder of its own
// (and no X display at all), against the GG test server and a libgadu peer.
// A headless Weston has no seat (no keyboard, no pointer reaches a client),
// so the program is worked from outside through AT-SPI on a private session
// bus (atspi_probe.py), as a screen reader works it: the main window and its
// list, the main menu and the status menu (pop-ups, which Wayland places
// only over a parent), the preferences, a conversation opened, a line typed
// and sent that the peer receives, and the tray as a StatusNotifierItem on
// that bus (our status watcher). Without a watcher the tray shows a titled
// window of its own, which the compositor places. The compositor's output
// is saved with weston-screenshooter after each step, to be looked at.

#include "tests/e2e/owltalk/AccessibilityBus.h"
#include "tests/e2e/owltalk/WestonCompositor.h"
#include "tests/e2e/owltalk/OwlTalkE2E.h"
#include "tests/platform/deskbar/TrayProcess.h"

#include <GGTestClient.h>

#include <libgadu.h>

#include <filesystem>
#include <fstream>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kPeer = 4100040;
constexpr const char* kPeerPassword = "peer";
constexpr const char* kPeerDescription = "Na Waylandzie";

class WaylandE2ETest : public OwlTalkE2ETest {
protected:
	// Headless, unless a test gives Weston a seat on X.
	virtual WestonCompositor::Backend Backend() const { return WestonCompositor::kHeadless; }

	void SetUp() override
	{
		// Nothing of OwlTalk's may fall back to X.
		if (const char* display = std::getenv("DISPLAY"))
			fSavedDisplay = display;
		unsetenv("DISPLAY");
		if (Backend() == WestonCompositor::kOnX11) {
			// Weston's window, and xdotool, need one; OwlTalk is started
			// without it (StartOnWayland).
			if (!fSavedDisplay.empty())
				setenv("DISPLAY", fSavedDisplay.c_str(), 1);
			ASSERT_TRUE(fDisplay.Start()) << "no X display and Xvfb could not be started";
		}
		SetUpHomeAndServer();
		if (HasFatalFailure())
			return;
		fWeston = std::make_unique<WestonCompositor>(OwlTalkProcess::RuntimeOf(fHome) + "-wl",
			Backend());
		std::string why;
		if (!fWeston->Start(&why))
			GTEST_SKIP() << "Weston cannot start: " << why;
		fBus = std::make_unique<AccessibilityBus>(OwlTalkProcess::RuntimeOf(fHome) + "-atspi");
		ASSERT_TRUE(fBus->Start()) << "no private session bus with the AT-SPI registry";
	}

	void TearDown() override
	{
		OwlTalkE2ETest::TearDown();
		fWatcher.reset();
		fBus.reset();
		fWeston.reset();
		if (!fSavedDisplay.empty())
			setenv("DISPLAY", fSavedDisplay.c_str(), 1);
		else
			unsetenv("DISPLAY");
	}

	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kPeer, kPeerPassword);
	}

	// OwlTalk on the compositor and the bus.
	OwlTalkProcess& StartOnWayland()
	{
		std::vector<std::string> environment = fBus->Environment();
		for (const std::string& entry : fWeston->Environment())
			environment.push_back(entry);
		std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
		unsetenv("DISPLAY");
		OwlTalkProcess& program = Start(environment, "wayland");
		if (!display.empty())
			setenv("DISPLAY", display.c_str(), 1);
		return program;
	}

	// Our StatusNotifierWatcher on the bus, before the program comes.
	void StartWatcher()
	{
		fWatcher = std::make_unique<TrayProcess>();
		ASSERT_TRUE(fWatcher->Start({STATUS_WATCHER},
			{"DBUS_SESSION_BUS_ADDRESS=" + fBus->Address()}));
		ASSERT_TRUE(fWatcher->WaitFor("watching")) << fWatcher->Log();
	}

	// The executable of the tray host that serves this test's program (the
	// one with its runtime folder), or "" when none runs.
	std::string TrayHostExecutable()
	{
		std::string runtime = "XDG_RUNTIME_DIR=" + OwlTalkProcess::RuntimeOf(fHome);
		for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
			std::string name = entry.path().filename();
			if (name.find_first_not_of("0123456789") != std::string::npos)
				continue;
			std::error_code error;
			std::filesystem::path executable
				= std::filesystem::read_symlink(entry.path() / "exe", error);
			if (error || executable.filename().string().rfind("owltalk-tray", 0) != 0)
				continue;
			std::ifstream environ(entry.path() / "environ");
			std::string variable;
			while (std::getline(environ, variable, '\0')) {
				if (variable == runtime)
					return executable.filename();
			}
		}
		return "";
	}

	void MakeZofia()
	{
		ProfileRequest profile;
		profile.profileName = "Zofia";
		profile.uin = kUser;
		profile.password = kPassword;
		profile.firstContact = kPeer;
		profile.contacts = 1;
		MakeProfile(profile);
	}

	// The probe's output; a failed probe fails the test.
	std::string Probe(const std::vector<std::string>& arguments)
	{
		std::string output;
		int status = fBus->Probe(arguments, &output);
		std::string joined;
		for (const std::string& argument : arguments)
			joined += " " + argument;
		EXPECT_EQ(status, 0) << "probe" << joined << "\n" << output;
		return output;
	}

	// The compositor's output into <build>/e2e-screenshots/.
	void CompositorShot(const std::string& step)
	{
		std::string folder = BinaryDir() + "/e2e-screenshots";
		std::filesystem::create_directories(folder);
		std::string path = folder + "/" + fName + "-" + step + ".png";
		EXPECT_TRUE(fWeston->Screenshot(path)) << step << "\n" << fWeston->Log();
		std::printf("screenshot: %s\n", path.c_str());
	}

	std::unique_ptr<WestonCompositor> fWeston;
	std::unique_ptr<AccessibilityBus> fBus;
	std::unique_ptr<TrayProcess> fWatcher;
	std::string fSavedDisplay;
};

TEST_F(WaylandE2ETest, MainWindowMenusConversationAndTray_UnderHeadlessWeston)
{
	testing_support::Watchdog watchdog(280, "wayland e2e test");
	MakeZofia();
	StartWatcher();

	GGTestClient peer;
	GGTestLogin login;
	login.uin = kPeer;
	login.password = kPeerPassword;
	login.status = GG_STATUS_AVAIL_DESCR;
	login.description = kPeerDescription;
	login.encoding = GG_ENCODING_UTF8;
	ASSERT_TRUE(peer.Login(fServer->Port(), login));
	uin_t watched = kUser;
	ASSERT_EQ(gg_notify(peer.Session(), &watched, 1), 0);

	OwlTalkProcess& program = StartOnWayland();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();

	// The main window, its contact online with the description.
	std::string contact = ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0)
		+ " 1";
	Probe({"wait", "Zofia", "list item", contact,
		std::string("description~") + kPeerDescription});
	std::string tree = Probe({"tree", "Zofia"});
	EXPECT_NE(ProbeLine(tree, "menu bar|"), "") << tree;
	EXPECT_EQ(ProbeField(ProbeLine(tree, "combo box|Status:"), 3), "Available") << tree;
	CompositorShot("01-main-window");

	// The tray is the desktop's: a StatusNotifierItem with its menu.
	ASSERT_TRUE(fWatcher->Saw("registered")) << fWatcher->Log() << program.TraceTail();
	ASSERT_TRUE(fWatcher->Send("menu"));
	ASSERT_TRUE(fWatcher->WaitFor("menu /MenuBar")) << fWatcher->Log();
	ASSERT_TRUE(fWatcher->Send("layout"));
	std::string layout;
	ASSERT_TRUE(fWatcher->WaitFor("layout ", &layout)) << fWatcher->Log();
	EXPECT_NE(layout.find("Be right back"), std::string::npos) << layout;

	// The main menu, a pop-up over the window, and the preferences from it.
	Probe({"do", "Zofia", "menu item", "Menu", "ShowMenu"});
	std::string menu = Probe({"tree", "Menu"});
	EXPECT_NE(ProbeLine(menu, "popup menu|Menu"), "") << menu;
	EXPECT_NE(ProbeLine(menu, "menu item|Preferences"), "") << menu;
	CompositorShot("02-main-menu");
	Probe({"do", "Menu", "menu item", "Preferences", "Press"});
	Probe({"gone", "Menu"});
	Probe({"wait", "Preferences", "push button", "Anuluj"});
	CompositorShot("03-preferences");
	Probe({"do", "Preferences", "push button", "Anuluj", "Press"});
	Probe({"gone", "Preferences"});

	// The status menu (the field's pop-up): "Be right back" reaches the
	// server.
	Probe({"do", "Zofia", "combo box", "Status:", "ShowMenu"});
	std::string statuses = Probe({"tree", "Status:"});
	std::string available = ProbeLine(statuses, "menu item|Available");
	EXPECT_TRUE(ProbeHas(ProbeField(available, 2), "checked")) << statuses;
	CompositorShot("04-status-menu");
	Probe({"do", "Status:", "menu item", "Be right back", "Press"});
	EXPECT_TRUE(WaitForPresence(kUser, GG_STATUS_BUSY, "")) << program.TraceTail();
	Probe({"gone", "Status:"});

	// A conversation: opened from its row, a line typed into its input
	// field and sent (the field's Enter), which the peer receives whole.
	Probe({"do", "Zofia", "list item", contact, "Press"});
	std::string title = contact + " (" + std::to_string(kPeer) + ")";
	const std::string line = "Cześć z Waylanda – zażółć gęślą jaźń";
	Probe({"type", title, "text", "", line, "state=editable"});
	Probe({"do", title, "text", "", "Press", "state=editable"});
	GGEvent message = peer.WaitForEvent(GG_EVENT_MSG, 20s);
	ASSERT_TRUE(message) << program.TraceTail();
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->event.msg.message)), line);

	// The peer's answer shows in the conversation.
	const std::string answer = "Dotarło, dzięki!";
	ASSERT_GT(gg_send_message(peer.Session(), GG_CLASS_CHAT, kUser,
		reinterpret_cast<const unsigned char*>(answer.c_str())), 0);
	Probe({"wait", title, "text", "", "text~" + answer});
	CompositorShot("05-conversation");
}

TEST_F(WaylandE2ETest, TrayWithoutAWatcher_IsATitledWindowTheCompositorPlaces)
{
	testing_support::Watchdog watchdog(280, "wayland tray e2e test");
	MakeZofia();
	OwlTalkProcess& program = StartOnWayland();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
	EXPECT_TRUE(program.WaitForTrace("in a titled window of its own (placed by the compositor)"))
		<< program.TraceTail();
	// The light host speaks no Wayland: the one that shows the window is
	// the Qt host it handed over to.
	EXPECT_EQ(TrayHostExecutable(), "owltalk-tray-qt");
	Probe({"wait", "Zofia", "list", "Contacts"});
	CompositorShot("01-tray-window");
}

// Weston with a seat: its X11 backend on the test's X display, keys and
// clicks sent with xdotool to its window reach OwlTalk as Wayland input, so
// menus are the compositor's pop-ups (xdg_popup, grabbing, placed over
// their parent) rather than windows the compositor places.
class WaylandSeatE2ETest : public WaylandE2ETest {
protected:
	WestonCompositor::Backend Backend() const override { return WestonCompositor::kOnX11; }

	// Weston's window on X, holding the X keyboard.
	std::string FocusWeston()
	{
		std::string found;
		XDriver::Run({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--class",
			WestonCompositor::kX11Class}, &found);
		std::string window = found.substr(0, found.find('\n'));
		EXPECT_FALSE(window.empty()) << fWeston->Log();
		if (!window.empty())
			EXPECT_TRUE(XDriver::Focus(window));
		return window;
	}
};

TEST_F(WaylandSeatE2ETest, KeysOpenMenusAsPopups_AClickOutsideClosesThem_ALineIsTypedAndSent)
{
	testing_support::Watchdog watchdog(280, "wayland seat e2e test");
	MakeZofia();
	// The tray in the desktop's tray, not in a window of its own (which the
	// compositor would give the keyboard when it comes).
	StartWatcher();
	GGTestClient peer;
	GGTestLogin login;
	login.uin = kPeer;
	login.password = kPeerPassword;
	login.status = GG_STATUS_AVAIL;
	login.encoding = GG_ENCODING_UTF8;
	ASSERT_TRUE(peer.Login(fServer->Port(), login));
	uin_t watched = kUser;
	ASSERT_EQ(gg_notify(peer.Session(), &watched, 1), 0);

	OwlTalkProcess& program = StartOnWayland();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
	std::string contact = ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0)
		+ " 1";
	Probe({"wait", "Zofia", "list item", contact});
	std::string weston = FocusWeston();
	ASSERT_FALSE(weston.empty());

	// F10: the main menu, the highlight moved by Down.
	ASSERT_TRUE(XDriver::Key({"F10"}));
	Probe({"wait", "Menu", "menu item", "Profiles", "state=focused"});
	ASSERT_TRUE(XDriver::Key({"Down"}));
	Probe({"wait", "Menu", "menu item", "Userlist", "state=focused"});
	CompositorShot("01-main-menu-by-f10");
	// A click outside the program's windows: the compositor ends the
	// pop-up, and the menu is gone.
	ASSERT_TRUE(XDriver::Click(weston, WestonCompositor::kWidth - 20,
		WestonCompositor::kHeight - 20));
	Probe({"gone", "Menu"});
	CompositorShot("02-menu-closed-by-a-click-outside");
	// Dismissed, not gone for good: it opens again. Right opens the
	// submenu, a pop-up over the menu's pop-up (the one holding the grab
	// must be its parent, or the compositor ends the connection); Escape
	// closes one, then the other.
	ASSERT_TRUE(XDriver::Focus(weston));
	ASSERT_TRUE(XDriver::Key({"F10"}));
	Probe({"wait", "Menu", "menu item", "Profiles", "state=focused"});
	ASSERT_TRUE(XDriver::Key({"Right"}));
	Probe({"wait", "Profiles", "popup menu", "Profiles"});
	CompositorShot("02b-profiles-submenu");
	ASSERT_TRUE(XDriver::Key({"Escape"}));
	Probe({"gone", "Profiles"});
	ASSERT_TRUE(XDriver::Key({"Escape"}));
	Probe({"gone", "Menu"});

	// The status field (Shift+Tab from the list), its menu, "Be right back".
	ASSERT_TRUE(XDriver::Focus(weston));
	ASSERT_TRUE(XDriver::Key({"shift+Tab"}));
	Probe({"wait", "Zofia", "combo box", "Status:", "state=focused"});
	ASSERT_TRUE(XDriver::Key({"space"}));
	Probe({"wait", "Status:", "menu item", "Available", "state=focused"});
	CompositorShot("03-status-menu");
	ASSERT_TRUE(XDriver::Key({"b", "Return"}));
	EXPECT_TRUE(WaitForPresence(kUser, GG_STATUS_BUSY, "")) << program.TraceTail();
	Probe({"gone", "Status:"});

	// A conversation from the list: Tab to it, Down, Return; the line typed
	// into its field reaches the peer whole.
	ASSERT_TRUE(XDriver::Key({"Tab", "Down", "Return"}));
	std::string title = contact + " (" + std::to_string(kPeer) + ")";
	Probe({"wait", title, "text", "", "state=focused"});
	// (Letters missing from the X keymap, such as Polish ones, xdotool types
	// by changing the keymap for a moment, which Weston's X11 backend does
	// not follow: they are lost before Weston; the headless test sends
	// Polish text through AT-SPI instead.)
	const std::string line = "Typed under Wayland, sent with Return!";
	ASSERT_TRUE(XDriver::Type(line, 250));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	GGEvent message = peer.WaitForEvent(GG_EVENT_MSG, 20s);
	ASSERT_TRUE(message) << program.TraceTail();
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->event.msg.message)), line);
	Probe({"wait", title, "text", "", "text~" + line});
	CompositorShot("04-line-sent");
}

}	// namespace
}	// namespace owltalk_e2e
