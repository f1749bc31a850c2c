// A conversation on a real X display: a small OwlTalk stand-in (a
// BApplication with a session controller and an owner window, see
// ChatE2EProgram.cpp) logs in to the GG test server as the demo user; a
// message from the demo contact Ala opens a conversation window; xdotool
// types a Polish reply into it (one letter every 250 ms, as letters that
// need a keymap change are otherwise lost) and presses Enter; the server
// sees the reply go to Ala with exactly those letters, and Ala's answer
// comes back into the window. A screenshot of the conversation is kept in
// the build tree (e2e-screenshots/chat-conversation.png).

#include "tests/e2e/XDisplay.h"
#include "tests/platform/app/Deadline.h"

#include <GGDemo.h>
#include <GGProtocol.h>
#include <GGTestServer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using e2e_support::RunProgram;
using e2e_support::VirtualDisplay;

constexpr uint32_t kAla = 1000002;
const char* const kReply = "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 "
	"ja\xc5\xba\xc5\x84";

std::string BuildPath(const std::string& leaf)
{
	const char* binary = std::getenv("OWLTALK_BINARY_DIR");
	return std::string(binary != nullptr ? binary : ".") + "/" + leaf;
}

// The program under test, its standard output read line by line on a
// thread of its own, its standard error kept in a file.
class Program {
public:
	bool Start(const std::vector<std::string>& arguments, const std::string& errorLog)
	{
		int output[2];
		if (pipe(output) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, output[1], 1);
		posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(),
			O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_addclose(&actions, output[0]);
		std::vector<char*> argv;
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		int result = posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(output[1]);
		if (result != 0) {
			close(output[0]);
			fPid = -1;
			return false;
		}
		fReader = std::thread([this, fd = output[0]] {
			char buffer[512];
			ssize_t length;
			while ((length = read(fd, buffer, sizeof(buffer))) > 0 || (length < 0 && errno == EINTR)) {
				if (length > 0) {
					std::string chunk(buffer, size_t(length));
					fOutput.Update([&chunk](std::string& text) { text += chunk; });
				}
			}
			close(fd);
		});
		return true;
	}

	bool WaitForLine(const std::string& line, double seconds = 20.0)
	{
		return fOutput.WaitFor([&line](const std::string& text) {
			return text.find(line + "\n") != std::string::npos;
		}, seconds);
	}

	std::string Output() const { return fOutput.Get(); }

	// SIGTERM, which the program takes as a normal quit; its exit status.
	int Stop()
	{
		if (fPid <= 0)
			return -1;
		kill(fPid, SIGTERM);
		int status = 0;
		while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
		}
		fPid = -1;
		if (fReader.joinable())
			fReader.join();
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	~Program() { Stop(); }

private:
	pid_t fPid = -1;
	std::thread fReader;
	testing_support::Watched<std::string> fOutput;
};

// The next message the demo user sent, from the server's packet log.
std::optional<GGPacketRecord> NextSent(GGTestServer& server, uint64_t after)
{
	GGPacketFilter filter;
	filter.uin = GGDemo::kUser;
	filter.type = kGGSendMessage110;
	filter.after = after;
	return server.WaitForPacket(filter, std::chrono::seconds(30));
}

TEST(ChatE2ETest, ADemoContactsMessageOpensAWindowAndAPolishReplyReachesHer)
{
	testing_support::Watchdog watchdog(170.0, "conversation e2e test");
	VirtualDisplay display;
	ASSERT_TRUE(display.Start()) << "no X display and Xvfb could not be started";
	setenv("QT_QPA_PLATFORM", "xcb", 1);

	GGTestServer server;
	server.SetLogHandler(nullptr);
	GGDemo demo(server, std::chrono::seconds(60), std::chrono::milliseconds(300));
	demo.SetUp();
	ASSERT_TRUE(server.Start()) << server.ErrorText();
	demo.Start();

	Program program;
	std::string folder = BuildPath("e2e-screenshots");
	mkdir(folder.c_str(), 0755);
	ASSERT_TRUE(program.Start({OWLTALK_CHAT_E2E_PROGRAM, std::to_string(server.Port()),
		std::to_string(GGDemo::kUser), GGDemo::kUserPassword, std::to_string(kAla), "Ala"},
		folder + "/chat-program-stderr.txt"));
	ASSERT_TRUE(program.WaitForLine("connection: Connected")) << program.Output();

	// Ala writes first: her conversation window opens, marked as unread,
	// without the keyboard; the user gives it the keyboard (as a window
	// manager does on a click; a bare X display has none).
	server.SendMessage(kAla, GGDemo::kUser, "Cze\xc5\x9b\xc4\x87! Masz chwil\xc4\x99?");
	ASSERT_TRUE(program.WaitForLine("drawn: 1")) << program.Output();
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
		"^\\(1\\) Ala \\(1000002\\)$", "windowfocus", "--sync"}), 0)
		<< "no window titled \"(1) Ala (1000002)\"";

	// The reply, typed by X letter by letter, goes to Ala as typed.
	uint64_t before = server.LastSerial();
	ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "250", kReply}), 0);
	ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
	std::optional<GGPacketRecord> sent = NextSent(server, before);
	ASSERT_TRUE(sent) << "nothing reached the server";
	EXPECT_EQ(sent->fields.uin, kAla);
	EXPECT_EQ(sent->fields.text, kReply);
	// Own line, then Ala's answer quoting it.
	ASSERT_TRUE(program.WaitForLine("drawn: 3")) << program.Output();

	// One more exchange, then the picture.
	before = server.LastSerial();
	ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "Do zobaczenia wieczorem!"}), 0);
	ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
	sent = NextSent(server, before);
	ASSERT_TRUE(sent);
	EXPECT_EQ(sent->fields.text, "Do zobaczenia wieczorem!");
	ASSERT_TRUE(program.WaitForLine("drawn: 5")) << program.Output();

	std::string shot = folder + "/chat-conversation.png";
	EXPECT_EQ(RunProgram({"import", "-window", "root", shot}), 0);
	std::printf("screenshot: %s\n", shot.c_str());

	EXPECT_EQ(program.Stop(), 0);
	demo.Stop();
}

}	// namespace
