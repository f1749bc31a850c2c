// The real OwlTalk program on a real X display (Xvfb), driven by xdotool
// as a person would, on a fresh settings folder: the first-run wizard makes
// a profile for an account of the GG test server; the main window opens
// and its first login fails quickly (no server is set and there is no
// internet here); the preferences get the test server's address; choosing
// "Available" logs in; the contact editor and the about window open; "Quit"
// saves everything; a second run opens the same profile and logs in with
// the stored status. Screenshots of each step are kept in the build tree
// (e2e-screenshots/flows-*.png) for a person to look at.

#include "model/Profile.h"

#include "tests/e2e/XDisplay.h"
#include "tests/platform/app/Deadline.h"

#include <GGTestServer.h>

#include <libgadu.h>

#include <Message.h>
#include <OS.h>
#include <String.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using e2e_support::RunProgram;
using e2e_support::VirtualDisplay;

constexpr uint32_t kAccount = 1234567;
constexpr uint32_t kFriend = 7654321;
const char* const kPassword = "tajne";

std::string BinaryDir()
{
	const char* binary = std::getenv("OWLTALK_BINARY_DIR");
	return binary != nullptr ? binary : ".";
}

std::string ScreenshotPath(const char* name)
{
	std::string folder = BinaryDir() + "/e2e-screenshots";
	mkdir(folder.c_str(), 0755);
	return folder + "/flows-" + name + ".png";
}

void Screenshot(const char* name)
{
	EXPECT_EQ(RunProgram({"/usr/bin/import", "-window", "root", ScreenshotPath(name)}), 0);
}

// xdotool with its arguments, given 20 seconds; true when it succeeded.
bool Xdo(std::vector<std::string> arguments)
{
	arguments.insert(arguments.begin(), {"timeout", "20", "xdotool"});
	return RunProgram(arguments) == 0;
}

bool ClickAt(int x, int y, int button = 1)
{
	return Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)})
		&& Xdo({"click", std::to_string(button)});
}

// One run of OwlTalk with its standard error on a pipe.
class OwlTalkRun {
public:
	OwlTalkRun(const std::string& home, const std::string& runtime)
	{
		int pipeFds[2];
		EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
		fErrors = pipeFds[0];
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
		std::vector<std::string> environment{"XDG_CONFIG_HOME=" + home, "HOME=" + home,
			"XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb",
			std::string("DISPLAY=") + std::getenv("DISPLAY"), "PATH=/usr/bin:/bin"};
		// xvfb-run's display wants its authority file.
		if (const char* authority = std::getenv("XAUTHORITY"))
			environment.push_back(std::string("XAUTHORITY=") + authority);
		std::vector<char*> envp;
		for (std::string& entry : environment)
			envp.push_back(entry.data());
		envp.push_back(nullptr);
		std::string path = BinaryDir() + "/app/OwlTalk";
		char* argv[] = {path.data(), nullptr};
		EXPECT_EQ(posix_spawn(&fPid, path.c_str(), &actions, nullptr, argv, envp.data()), 0);
		posix_spawn_file_actions_destroy(&actions);
		close(pipeFds[1]);
	}

	~OwlTalkRun()
	{
		if (fPid > 0 && !fExited) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		close(fErrors);
	}

	// Reads standard error until `text` shows up after `from`; false after
	// `seconds`.
	bool WaitForTrace(const std::string& text, double seconds = 15, size_t from = 0)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (fTraces.find(text, from) == std::string::npos) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0)
				return false;
			pollfd fd{fErrors, POLLIN, 0};
			if (poll(&fd, 1, static_cast<int>(left)) <= 0)
				continue;
			char buffer[4096];
			ssize_t count = read(fErrors, buffer, sizeof(buffer));
			if (count <= 0)
				return fTraces.find(text, from) != std::string::npos;
			fTraces.append(buffer, static_cast<size_t>(count));
		}
		return true;
	}

	int WaitForExit(double seconds = 20)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < deadline) {
			int status = 0;
			if (waitpid(fPid, &status, WNOHANG) == fPid) {
				fExited = true;
				WaitForTrace("\x01never", 0.2);
				return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			}
			WaitForTrace("\x01never", 0.05);
		}
		return -1;
	}

	const std::string& Traces() const { return fTraces; }
	size_t Length() const { return fTraces.size(); }

private:
	pid_t fPid = -1;
	int fErrors = -1;
	bool fExited = false;
	std::string fTraces;
};

class TemporaryHome {
public:
	TemporaryHome()
	{
		char pattern[] = "/tmp/owltalk-e2e-flows-XXXXXX";
		fRoot = mkdtemp(pattern);
		mkdir(Home().c_str(), 0700);
		mkdir(Runtime().c_str(), 0700);
	}
	~TemporaryHome()
	{
		std::error_code ignored;
		std::filesystem::remove_all(fRoot, ignored);
	}
	std::string Home() const { return fRoot + "/home"; }
	std::string Runtime() const { return fRoot + "/run"; }

private:
	std::string fRoot;
};

// Screen positions: Xvfb has no window manager, so windows sit exactly
// where they ask to be.
struct Screen {
	int width = 1280;
	int height = 1024;
};

// Where the first visible window whose name matches `name` is, once it
// shows (at most 20 seconds).
bool WindowGeometry(const char* name, int* x, int* y, int* width, int* height)
{
	std::string command = std::string("timeout 20 xdotool search --sync --onlyvisible --name '")
		+ name + "' getwindowgeometry --shell 2>/dev/null";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return false;
	char line[128];
	int found = 0;
	while (std::fgets(line, sizeof(line), pipe) != nullptr) {
		found += std::sscanf(line, "X=%d", x) + std::sscanf(line, "Y=%d", y)
			+ std::sscanf(line, "WIDTH=%d", width) + std::sscanf(line, "HEIGHT=%d", height);
	}
	pclose(pipe);
	return found >= 4;
}

std::vector<std::string> VisibleWindows()
{
	std::vector<std::string> ids;
	FILE* pipe = popen("timeout 10 xdotool search --onlyvisible --name '' 2>/dev/null", "r");
	if (pipe == nullptr)
		return ids;
	char line[64];
	while (std::fgets(line, sizeof(line), pipe) != nullptr) {
		std::string id(line);
		while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
			id.pop_back();
		if (!id.empty())
			ids.push_back(id);
	}
	pclose(pipe);
	return ids;
}

// The geometry of a window that is visible now and was not in `before`,
// waiting at most `seconds` for one.
bool NewWindowGeometry(const std::vector<std::string>& before, int* x, int* y, double seconds)
{
	bigtime_t deadline = system_time() + bigtime_t(seconds * 1e6);
	while (system_time() < deadline) {
		for (const std::string& id : VisibleWindows()) {
			if (std::find(before.begin(), before.end(), id) != before.end())
				continue;
			std::string command = "xdotool getwindowgeometry --shell " + id;
			FILE* pipe = popen(command.c_str(), "r");
			if (pipe == nullptr)
				return false;
			char line[128];
			int found = 0;
			while (std::fgets(line, sizeof(line), pipe) != nullptr)
				found += std::sscanf(line, "X=%d", x) + std::sscanf(line, "Y=%d", y);
			pclose(pipe);
			if (found >= 2)
				return true;
		}
		snooze(50000);
	}
	return false;
}

Screen ReadScreen()
{
	Screen screen;
	FILE* pipe = popen("xdotool getdisplaygeometry", "r");
	if (pipe != nullptr) {
		if (std::fscanf(pipe, "%d %d", &screen.width, &screen.height) != 2)
			screen = Screen();
		pclose(pipe);
	}
	return screen;
}

}  // namespace

TEST(ProfileFlowE2ETest, WizardPreferencesLoginQuitAndASecondRun)
{
	testing_support::Watchdog watchdog(170, "profile flow e2e test");
	VirtualDisplay display;
	ASSERT_TRUE(display.Start()) << "no X display and Xvfb could not be started";
	Screen screen = ReadScreen();

	GGTestServer server;
	server.SetLogHandler(nullptr);
	server.AddAccount(kAccount, kPassword);
	server.AddAccount(kFriend, "haslo");
	ASSERT_TRUE(server.Start()) << server.ErrorText();
	// The account's contact list as the server keeps it: the first login
	// fetches it.
	ASSERT_TRUE(server.SetStoredContactList(kAccount,
		"Jan;Kowalski;janek;Janek;600100200;;7654321;jan@example.org\r\n"));
	TemporaryHome home;

	const int wizardX = screen.width / 2 - 175;
	const int wizardY = screen.height / 2 - 140;
	const int prefsX = screen.width / 2 - 250;
	const int prefsY = screen.height / 2 - 210;
	// The main window of a new profile: (50, 50), its menu bar on top,
	// the status field at the bottom left (above the line of the own
	// description). Menu: Profiles, Userlist, Show offline contacts,
	// Preferences, About…, Quit, with separators (10 pixels) between the
	// first three and before Preferences.
	const int mainX = 50;
	const int mainY = 50;

	{
		OwlTalkRun run(home.Home(), home.Runtime());
		ASSERT_TRUE(Xdo({"search", "--sync", "--onlyvisible", "--name", "Profile Wizard"}));
		ASSERT_TRUE(run.WaitForTrace("OwlTalk::MessageReceived( OPEN_PROFILE_WIZARD )\n"))
			<< run.Traces();
		// Give the wizard the keyboard (there is no window manager to do it).
		ASSERT_TRUE(ClickAt(wizardX + 300, wizardY + 200));
		Screenshot("wizard-1");
		ASSERT_TRUE(Xdo({"key", "Return"}));
		usleep(300000);
		Screenshot("wizard-2");
		ASSERT_TRUE(Xdo({"key", "Return"}));
		usleep(300000);
		// The form: the name field holds "New".
		ASSERT_TRUE(ClickAt(wizardX + 280, wizardY + 97));
		ASSERT_TRUE(Xdo({"key", "End", "BackSpace", "BackSpace", "BackSpace"}));
		ASSERT_TRUE(Xdo({"type", "--delay", "60", "Konto"}));
		ASSERT_TRUE(Xdo({"key", "Tab"}));
		ASSERT_TRUE(Xdo({"type", "--delay", "60", std::to_string(kAccount)}));
		ASSERT_TRUE(Xdo({"key", "Tab"}));
		ASSERT_TRUE(Xdo({"type", "--delay", "60", kPassword}));
		usleep(300000);
		Screenshot("wizard-3");
		bigtime_t finished = system_time();
		ASSERT_TRUE(Xdo({"key", "Return"}));

		// The main window opens and its first login goes to the hub, which
		// cannot be reached here.
		ASSERT_TRUE(run.WaitForTrace("MainWindow::MainWindow([Konto])\n")) << run.Traces();
		ASSERT_TRUE(run.WaitForTrace("No session created\n", 20)) << run.Traces();
		double failedAfter = (system_time() - finished) / 1e6;
		std::printf("first login failed %.2f s after Finish\n", failedAfter);
		EXPECT_LT(failedAfter, 16.0);
		usleep(300000);
		Screenshot("main-login-failed");

		// Menu > Preferences: the test server's address.
		size_t mark = run.Length();
		ASSERT_TRUE(ClickAt(mainX + 15, mainY + 8));
		usleep(400000);
		ASSERT_TRUE(ClickAt(mainX + 55, mainY + 120));
		ASSERT_TRUE(Xdo({"search", "--sync", "--onlyvisible", "--name", "Preferences"}));
		ASSERT_TRUE(run.WaitForTrace("numer: 1234567\n", 10, mark)) << run.Traces();
		usleep(300000);
		ASSERT_TRUE(ClickAt(prefsX + 200, prefsY + 187));
		ASSERT_TRUE(Xdo({"type", "--delay", "40", "127.0.0.1"}));
		ASSERT_TRUE(Xdo({"key", "Tab"}));
		ASSERT_TRUE(Xdo({"type", "--delay", "40", std::to_string(server.Port())}));
		usleep(300000);
		Screenshot("preferences");
		ASSERT_TRUE(Xdo({"key", "Return"}));
		usleep(400000);

		// Status > Available logs in with the new settings.
		std::vector<std::string> windowsBefore = VisibleWindows();
		ASSERT_TRUE(ClickAt(mainX + 90, mainY + 273));
		usleep(400000);
		Screenshot("status-menu");
		ASSERT_TRUE(ClickAt(mainX + 105, mainY + 297));
		ASSERT_TRUE(server.WaitForLogin(kAccount, std::chrono::seconds(15)))
			<< run.Traces();
		EXPECT_EQ(server.Presence(kAccount).status & 0xff, uint32_t(GG_STATUS_AVAIL));
		// The contact list arrives from the server, and an alert says so.
		ASSERT_TRUE(run.WaitForTrace("NetworkHandler::HandleEventUserlist()\n", 10))
			<< run.Traces();
		int x = 0, y = 0, width = 0, height = 0;
		ASSERT_TRUE(NewWindowGeometry(windowsBefore, &x, &y, 10)) << "no alert";
		usleep(300000);
		Screenshot("main-connected");
		ASSERT_TRUE(ClickAt(x + 40, y + 20));
		ASSERT_TRUE(Xdo({"key", "Return"}));
		usleep(400000);

		// The contact editor, from the row's context menu.
		ASSERT_TRUE(ClickAt(mainX + 50, mainY + 30, 3));
		usleep(400000);
		Screenshot("context-menu");
		ASSERT_TRUE(ClickAt(mainX + 70, mainY + 42));
		ASSERT_TRUE(WindowGeometry("Edycja", &x, &y, &width, &height)) << run.Traces();
		usleep(300000);
		Screenshot("contact-editor");
		// Cancel.
		ASSERT_TRUE(ClickAt(x + 215, y + 182));
		usleep(300000);

		// Menu > About….
		ASSERT_TRUE(ClickAt(mainX + 15, mainY + 8));
		usleep(400000);
		ASSERT_TRUE(ClickAt(mainX + 55, mainY + 140));
		ASSERT_TRUE(Xdo({"search", "--sync", "--onlyvisible", "--name", "About"}));
		usleep(300000);
		Screenshot("about");

		// Menu > Quit.
		ASSERT_TRUE(ClickAt(mainX + 15, mainY + 8));
		usleep(400000);
		ASSERT_TRUE(ClickAt(mainX + 55, mainY + 160));
		EXPECT_EQ(run.WaitForExit(), 0) << run.Traces();
		EXPECT_NE(run.Traces().find("Last profile Konto\n"), std::string::npos);
		EXPECT_TRUE(server.WaitForLogout(kAccount, std::chrono::seconds(5)));
	}

	Profile saved;
	{
		char* old = std::getenv("XDG_CONFIG_HOME");
		std::string previous = old != nullptr ? old : "";
		setenv("XDG_CONFIG_HOME", home.Home().c_str(), 1);
		BString name("Konto");
		EXPECT_EQ(saved.Load(&name), 0);
		if (old != nullptr)
			setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}
	EXPECT_EQ(saved.GetUIN(), kAccount);
	EXPECT_STREQ(saved.GetPassword(), kPassword);
	EXPECT_STREQ(saved.GetServerHost(), "127.0.0.1");
	EXPECT_EQ(saved.GetServerPort(), int32(server.Port()));
	EXPECT_EQ(saved.GetAutoStatus(), GG_STATUS_AVAIL);

	// The second run opens the same profile and logs in as it was left.
	{
		OwlTalkRun run(home.Home(), home.Runtime());
		ASSERT_TRUE(run.WaitForTrace("OwlTalk::MessageReceived( CONFIG_OK )\n")) << run.Traces();
		ASSERT_TRUE(run.WaitForTrace("MainWindow::MainWindow([Konto])\n")) << run.Traces();
		ASSERT_TRUE(server.WaitForLogin(kAccount, std::chrono::seconds(15))) << run.Traces();
		EXPECT_EQ(server.Presence(kAccount).status & 0xff, uint32_t(GG_STATUS_AVAIL));
		usleep(500000);
		Screenshot("second-run");
		ASSERT_TRUE(ClickAt(mainX + 15, mainY + 8));
		usleep(400000);
		ASSERT_TRUE(ClickAt(mainX + 55, mainY + 160));
		EXPECT_EQ(run.WaitForExit(), 0) << run.Traces();
	}
}
