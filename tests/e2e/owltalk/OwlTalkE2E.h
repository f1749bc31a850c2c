#pragma once

// The fixture of the whole-program e2e tests: a GG test server in the test's
// process, a home folder of the test's own in the build tree
// (<build>/e2e-homes/<test>, emptied first, kept afterwards to look at),
// the installed OwlTalk started on the X display, and the few gestures a
// person makes on its windows, done with real X input.
//
// Where to click comes from the windows' fixed layouts: the main window's
// menu bar along its top and its status field at its bottom left, the
// dialogs' fields at their frames. Menus are worked with the keyboard as a
// person can: a letter picks the next item starting with it, Return chooses.

#include "tests/e2e/XDisplay.h"
#include "tests/e2e/owltalk/OwlTalkProcess.h"
#include "tests/e2e/owltalk/XDriver.h"
#include "tests/e2e/owltalk/XScreenWatch.h"
#include "tests/platform/app/Deadline.h"
#include "tools/makeprofile/ProfileMaker.h"

#include <GGTestServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace owltalk_e2e {

using namespace std::chrono_literals;

struct ReceivedMessage {
	uint32_t from;
	uint32_t to;
	std::string text;
};

class OwlTalkE2ETest : public ::testing::Test {
protected:
	static constexpr uint32_t kUser = 4100001;
	static constexpr const char* kPassword = "sekret";

	void SetUp() override
	{
		ASSERT_TRUE(fDisplay.Start()) << "no X display and Xvfb could not be started";
		fWatch = std::make_unique<XScreenWatch>();
		ASSERT_TRUE(fWatch->IsValid()) << "no X display with DAMAGE and XTEST";
		SetUpHomeAndServer();
	}

	// The installed program, the test's home folder, the GG test server.
	void SetUpHomeAndServer()
	{
		ASSERT_TRUE(std::filesystem::exists(InstalledProgram()))
			<< "OwlTalk is not installed at " << InstalledProgram();
		const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
		fName = std::string(info->test_suite_name()) + "-" + info->name();
		fHome = BinaryDir() + "/e2e-homes/" + fName;
		std::filesystem::remove_all(fHome);
		std::filesystem::remove(fHome + ".stderr.log");
		std::filesystem::create_directories(fHome);
		std::filesystem::remove_all(OwlTalkProcess::RuntimeOf(fHome));
		StartServer(0);
	}

	void TearDown() override
	{
		for (auto& program : fPrograms) {
			if (!program->HasExited()) {
				program->Signal(SIGTERM);
				if (program->WaitForExit(15) < 0)
					program->Signal(SIGKILL);
			}
		}
		fPrograms.clear();
		if (fServer != nullptr)
			fServer->Stop();
	}

	// (Re)starts the server, on `port` (0: any free one); accounts come
	// back as SetUpAccounts() makes them.
	void StartServer(uint16_t port)
	{
		GGServerConfig config;
		config.port = port;
		ConfigureServer(config);
		fServer = std::make_unique<GGTestServer>(config);
		if (std::getenv("OWLTALK_GGSERVER_LOG") == nullptr)
			fServer->SetLogHandler(nullptr);
		fServer->SetMessageHandler([this](uint32_t from, uint32_t to, const std::string& text) {
			fMessages.Update([&](std::vector<ReceivedMessage>& messages) {
				messages.push_back(ReceivedMessage{from, to, text});
			});
		});
		fServer->AddAccount(kUser, kPassword);
		SetUpAccounts(*fServer);
		ASSERT_TRUE(fServer->Start()) << fServer->ErrorText();
	}

	// More accounts and presences for a test.
	virtual void SetUpAccounts(GGTestServer&) {}
	// The server's settings for a test, before it starts.
	virtual void ConfigureServer(GGServerConfig&) {}

	std::string ServerAddress() const
	{
		return "127.0.0.1:" + std::to_string(fServer->Port());
	}

	// Starts OwlTalk in the test's home folder, on Qt's `platform`.
	OwlTalkProcess& Start(const std::vector<std::string>& extraEnvironment = {},
		const std::string& platform = "xcb")
	{
		fPrograms.push_back(std::make_unique<OwlTalkProcess>(fHome, platform));
		EXPECT_TRUE(fPrograms.back()->Start(extraEnvironment)) << InstalledProgram();
		return *fPrograms.back();
	}

	// Waits for the program to end by itself.
	void ExpectExit(OwlTalkProcess& program, int status = 0, double seconds = 30)
	{
		EXPECT_EQ(program.WaitForExit(seconds), status) << program.TraceTail();
	}

	// The messages the simulated contacts got, waiting for `count`.
	bool WaitForMessages(size_t count, double seconds = 15)
	{
		return fMessages.WaitFor([count](const std::vector<ReceivedMessage>& messages) {
			return messages.size() >= count;
		}, seconds);
	}
	std::vector<ReceivedMessage> Messages() { return fMessages.Get(); }

	// Waits until the server holds the presence for `uin`.
	bool WaitForPresence(uint32_t uin, uint32_t status, const std::string& description,
		double seconds = 15)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < deadline) {
			GGPresenceRecord presence = fServer->Presence(uin);
			if (presence.status == status && presence.description == description)
				return true;
			// The server has no wait for a presence: its packet log does.
			GGPacketFilter filter;
			filter.uin = uin;
			filter.after = fServer->LastSerial();
			fServer->WaitForPacket(filter, 200ms);
		}
		return false;
	}

	// Writes a profile (ProfileMaker) into the test's settings folder, with
	// the server's address; `last` also makes it the one opened at start.
	void MakeProfile(ProfileRequest request, bool last = true)
	{
		std::string settings = OwlTalkProcess::SettingsOf(fHome);
		std::filesystem::create_directories(settings);
		const char* old = std::getenv("XDG_CONFIG_HOME");
		std::string saved = old != nullptr ? old : "";
		setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
		request.serverHost = "127.0.0.1";
		request.serverPort = fServer->Port();
		request.writeConfiguration = last;
		EXPECT_EQ(ProfileMaker(request).Write(), B_OK) << request.profileName;
		if (old != nullptr)
			setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}

	std::string Shot(const std::string& step)
	{
		return XDriver::Screenshot(fName + "-" + step);
	}

	// The main window's gestures. `window` is its X id. Each waits for the
	// menu window it opens to be on screen before it types.
	void OpenMainMenu(const std::string& window)
	{
		ForgetMappedWindows();
		ASSERT_TRUE(XDriver::Click(window, 18, 9));
		ASSERT_TRUE(WaitForNewMenu()) << "the main menu did not open";
	}

	// Before a gesture that opens a window (a menu): what was mapped until
	// now is not the window it opens, though its map may not have been read
	// yet (the windows of the start, the menu the gesture before opened).
	void ForgetMappedWindows() { fWatch->ForgetMapped(); }

	// The next window mapped on the screen since ForgetMappedWindows() (a
	// menu, a dialog); 0 after `seconds`.
	XScreenWatch::Window WaitForNewWindow(double seconds = 10)
	{
		return fWatch->WaitForMap("", std::chrono::steady_clock::now()
			+ std::chrono::milliseconds(int64_t(seconds * 1000)));
	}

	// The next window mapped is a menu (a pop-up, which the window manager
	// leaves alone); false when another window comes first or none in time.
	bool WaitForNewMenu(double seconds = 10)
	{
		XScreenWatch::Window window = WaitForNewWindow(seconds);
		return window != 0 && fWatch->IsOverrideRedirect(window);
	}

	// Chooses from the menu that has the keyboard: letters, then Return.
	void ChooseByLetters(const std::vector<std::string>& letters)
	{
		std::vector<std::string> keys = letters;
		keys.push_back("Return");
		ASSERT_TRUE(XDriver::Key(keys));
	}

	// "Menu", then the item (or the submenu's item) by letters.
	void ChooseFromMainMenu(const std::string& window, const std::vector<std::string>& letters)
	{
		OpenMainMenu(window);
		ChooseByLetters(letters);
	}

	// "Menu" > "Profiles" > the item starting with `letter`.
	void ChooseProfile(const std::string& window, const std::string& letter)
	{
		OpenMainMenu(window);
		ForgetMappedWindows();
		ASSERT_TRUE(XDriver::Key({"p", "Right"}));
		ASSERT_TRUE(WaitForNewMenu()) << "the Profiles submenu did not open";
		ChooseByLetters({letter});
	}

	// The status field at the bottom left of the main window.
	void OpenStatusMenu(const std::string& window)
	{
		WindowGeometry geometry = XDriver::Geometry(window);
		ASSERT_GT(geometry.height, 0);
		ForgetMappedWindows();
		ASSERT_TRUE(XDriver::Click(window, 75, geometry.height - 26));
		ASSERT_TRUE(WaitForNewMenu()) << "the status menu did not open";
	}

	// By the first letter: a(vailable), b(e right back), i(nvisible),
	// n(ot available), d(escription).
	void ChooseStatus(const std::string& window, const std::string& letter)
	{
		OpenStatusMenu(window);
		ChooseByLetters({letter});
	}

	// Replaces the text of the field at (x, y) of `window`.
	void TypeInto(const std::string& window, int x, int y, const std::string& text)
	{
		ASSERT_TRUE(XDriver::Click(window, x, y));
		ASSERT_TRUE(XDriver::Key({"End"}));
		std::vector<std::string> erase(40, "BackSpace");
		ASSERT_TRUE(XDriver::Key(erase));
		ASSERT_TRUE(XDriver::Type(text));
	}

	e2e_support::VirtualDisplay fDisplay;
	std::unique_ptr<XScreenWatch> fWatch;
	std::string fName;
	std::string fHome;
	std::unique_ptr<GGTestServer> fServer;
	std::vector<std::unique_ptr<OwlTalkProcess>> fPrograms;
	testing_support::Watched<std::vector<ReceivedMessage>> fMessages;
};

}	// namespace owltalk_e2e
