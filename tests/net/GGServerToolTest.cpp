// The owltalk-ggserver program and its parts: the account file, the demo
// contacts against a real libgadu user, and the program run as a process.

#include "GGServerFixture.h"

#include "tools/ggserver/GGAccountFile.h"
#include "tools/ggserver/GGDemo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>


// Checks the code from the inside out: account text is parsed and applied to an in-process
// GGTestServer, the demo contacts are driven through the fixture's server, and at last the built
// executable is spawned and judged by its standard output and exit status. Where a server runs, a
// GGTestClient logs in, so the assertions see what libgadu decodes. Text in the account file and
// contact list is UTF-8, but statuses and messages reach the client in CP1250. The process tests
// share one pid and one pipe, so each child must be waited for before the next Spawn.
extern char** environ;


namespace {

TEST(GGAccountFileTest, GoodFile_SetsUpTheServer)
{
	GGAccountFile file;
	// Accounts come before the lines that refer to them, and both CRLF and LF endings occur.
	// Sender 5555 has no account; a message needs one just for its recipient.
	ASSERT_TRUE(file.Parse(
		"# test accounts\r\n"
		"account 1234567 tajne has\xc5\x82o\r\n"
		"account 7654321 haslo\n"
		"\n"
		"presence 7654321 busy Gotuj\xc4\x99 obiad\n"
		"presence 1234567 0x14\n"
		"contact 1234567 Jan;Kowalski;;Janek;;;7654321;;0;;0;\n"
		"contact 1234567 Ala;;;Ala;;;1000002;\n"
		"message 5555 1234567 Witaj w te\xc5\x9b" "cie\n")) << file.ErrorText();

	GGTestServer server;
	server.SetLogHandler(nullptr);
	file.Apply(server);
	EXPECT_TRUE(server.HasAccount(1234567));
	EXPECT_TRUE(server.HasAccount(7654321));
	// The file says plain "busy"; the text after it turns the status into the variant with a
	// description.
	EXPECT_EQ(server.Presence(7654321).status, uint32_t(GG_STATUS_BUSY_DESCR));
	EXPECT_EQ(server.Presence(7654321).description, "Gotuj\xc4\x99 obiad");
	EXPECT_EQ(server.Presence(1234567).status, uint32_t(GG_STATUS_INVISIBLE));
	// Contact lines keep their file order and come back ended by CRLF, although the file ended
	// them with LF.
	EXPECT_EQ(server.StoredContactList(1234567),
		"Jan;Kowalski;;Janek;;;7654321;;0;;0;\r\nAla;;;Ala;;;1000002;\r\n");
	ASSERT_TRUE(server.Start());
	// The password keeps its spaces; the waiting message arrives at login.
	GGTestClient client;
	GGTestLogin login;
	login.uin = 1234567;
	login.password = "tajne has\xc5\x82o";
	ASSERT_TRUE(client.Login(server.Port(), login));
	GGEvent message = client.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(message);
	EXPECT_EQ(message->event.msg.sender, 5555u);
	// The letter sent as c5 9b in UTF-8 arrives as the single CP1250 byte 9c. The literal is split
	// because the following "c" would be read as part of the hex escape.
	EXPECT_EQ(std::string(reinterpret_cast<char*>(message->event.msg.message)),
		"Witaj w te\x9c" "cie");
}


TEST(GGAccountFileTest, BadLines_AreReportedWithTheirNumber)
{
	// Several cases sit just past a limit: 0x10000 needs 17 bits, and 256 bytes is one more than a
	// description may have.
	struct {
		std::string text;
		const char* error;
	} cases[] = {
		{ "account 12a secret\n", "1: \"12a\" is not a GG number" },
		{ "account 0 secret\n", "1: \"0\" is not a GG number" },
		{ "account 99999999999 x\n", "1: \"99999999999\" is not a GG number" },
		{ "account 1 a\naccount 1 b\n", "2: account 1 is defined twice" },
		{ "account 1 a\npresence 2 busy\n", "2: no account 2 defined above" },
		{ "account 1 a\npresence 1 sleepy\n", "2: \"sleepy\" is not a status" },
		{ "account 1 a\npresence 1 0x10000\n", "2: \"0x10000\" is not a status" },
		{ "account 1 a\ncontact 1\n", "2: contact without a line" },
		{ "account 1 a\nmessage 5 6 hej\n", "2: no account 6 defined above" },
		{ "account 1 a\nlist 1 x\n", "2: unknown directive \"list\"" },
		{ "account 1 a\npresence 1 busy " + std::string(256, 'x') + "\n",
			"2: description longer than 255 bytes" },
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.text);
		// A fresh parser per case, so that account 1 of one case cannot count as a duplicate in
		// the next.
		GGAccountFile file;
		EXPECT_FALSE(file.Parse(test.text));
		EXPECT_EQ(file.ErrorText(), test.error);
	}

	GGAccountFile missing;
	EXPECT_FALSE(missing.Load("/nonexistent/accounts"));
	EXPECT_NE(missing.ErrorText().find("/nonexistent/accounts"), std::string::npos);
}


class GGDemoTest : public GGServerTest {
};


TEST_F(GGDemoTest, Demo_ContactsChangeAndAnswer)
{
	GGDemo demo(server, std::chrono::milliseconds(40), std::chrono::milliseconds(10));
	demo.SetUp();
	demo.Start();

	GGTestClient user;
	GGTestLogin login;
	login.uin = GGDemo::kUser;
	login.password = GGDemo::kUserPassword;
	ASSERT_TRUE(user.Login(server.Port(), login));

	// The stored list names the four contacts, Polish letters in UTF-8.
	ASSERT_EQ(gg_userlist_request(user.Session(), GG_USERLIST_GET, nullptr), 0);
	GGEvent list = user.WaitForEvent(GG_EVENT_USERLIST, kTimeout);
	ASSERT_TRUE(list);
	// Must hold before the next line, since a std::string cannot be built from a null pointer.
	ASSERT_NE(list->event.userlist.reply, nullptr);
	std::string text = list->event.userlist.reply;
	for (const GGDemo::Contact& contact : GGDemo::kContacts)
		EXPECT_NE(text.find(std::to_string(contact.uin)), std::string::npos);
	EXPECT_NE(text.find("\xc5\x81ukasz;D\xc4\x85" "browski;"), std::string::npos);

	std::vector<uin_t> contacts;
	for (const GGDemo::Contact& contact : GGDemo::kContacts)
		contacts.push_back(contact.uin);
	ASSERT_EQ(gg_notify(user.Session(), contacts.data(), int(contacts.size())), 0);

	// Celina comes online with "Dzień dobry wszystkim!" in CP1250.
	bool celinaGreeted = false;
	// Other contacts' changes may come before the greeting, so up to 20 status events are looked
	// through.
	for (int i = 0; i < 20 && !celinaGreeted; i++) {
		GGEvent status = user.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
		ASSERT_TRUE(status);
		// The null test stands before the comparison because a status without a description has no
		// string to build from.
		celinaGreeted = status->event.status60.uin == 1000004
			&& status->event.status60.descr != nullptr
			&& std::string(status->event.status60.descr) == "Dzie\xf1 dobry wszystkim!";
	}
	EXPECT_TRUE(celinaGreeted);

	// Ala answers, quoting what she got.
	ASSERT_GT(gg_send_message(user.Session(), GG_CLASS_CHAT, 1000002,
		reinterpret_cast<const unsigned char*>("Cze\x9c\xe6")), 0);
	GGEvent answer = user.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(answer);
	EXPECT_EQ(answer->event.msg.sender, 1000002u);
	EXPECT_NE(std::string(reinterpret_cast<char*>(answer->event.msg.message)).find("Cze\x9c\xe6"),
		std::string::npos);
	demo.Stop();
}


// The program as a person starts it, in a child process.
class GGServerProgramTest : public ::testing::Test {
protected:
	void TearDown() override
	{
		// Still positive if a test stopped early. The guard matters: kill with -1 would signal
		// every process this user may signal.
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		if (fOutput >= 0)
			close(fOutput);
	}

	// Beside the test in the build tree: OWLTALK_BINARY_DIR under ctest,
	// else found from this test's own path (build/tests/net/...).
	static std::string ProgramPath()
	{
		std::string binary;
		if (const char* directory = getenv("OWLTALK_BINARY_DIR"))
			binary = directory;
		else {
			char self[4096];
			// readlink adds no terminating zero, so the string is built from the returned length.
			ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
			binary = length > 0 ? std::string(self, size_t(length)) : std::string(".");
			// Each round cuts one path component: build/tests/net/test becomes build/tests/net,
			// build/tests, then build. The fallback "." has no slash and stays as it is.
			for (int i = 0; i < 3; i++)
				binary = binary.substr(0, binary.rfind('/'));
		}
		return binary + "/tools/ggserver/owltalk-ggserver";
	}

	bool Spawn(std::vector<std::string> arguments, bool quiet = false)
	{
		int pipeEnds[2];
		// Close-on-exec keeps both original ends out of the program; the copy made by dup2 lacks
		// the flag and survives as its standard output.
		if (pipe2(pipeEnds, O_CLOEXEC) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
		if (quiet)
			posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
		std::string path = ProgramPath();
		// These pointers lead into path and arguments, which must stay unchanged until posix_spawn
		// returns.
		std::vector<char*> argv = { path.data() };
		for (std::string& argument : arguments)
			argv.push_back(argument.data());
		argv.push_back(nullptr);
		int result = posix_spawn(&fPid, path.c_str(), &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		// With the write end still open here, the reader would never see EOF after the child ends.
		close(pipeEnds[1]);
		fOutput = pipeEnds[0];
		return result == 0;
	}

	// Reads standard output until a line feed, EOF or the time-out.
	std::string ReadLine()
	{
		std::string line;
		// One deadline covers the whole line, however slowly its bytes come. Reading single bytes
		// leaves whatever follows the line feed in the pipe for the next call.
		auto deadline = std::chrono::steady_clock::now() + kTimeout;
		while (line.empty() || line.back() != '\n') {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			pollfd descriptor = { fOutput, POLLIN, 0 };
			if (left <= 0 || poll(&descriptor, 1, int(left)) != 1)
				break;
			char byte;
			if (read(fOutput, &byte, 1) != 1)
				break;
			line += byte;
		}
		return line;
	}

	// The exit status once the program has closed its output and ended.
	int WaitForExit()
	{
		// Draining the pipe first keeps the program from blocking on a full one while waitpid
		// waits for it.
		while (!ReadLine().empty()) {
		}
		int status = 0;
		if (waitpid(fPid, &status, 0) != fPid)
			return -1;
		// The child is reaped and its pid may be reused, so TearDown must not signal it.
		fPid = -1;
		// A death by signal counts as 128 plus its number, as in a shell: an unhandled SIGTERM
		// (15) gives 143, not the 0 a clean stop must give.
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}

	pid_t fPid = -1;
	int fOutput = -1;
};


TEST_F(GGServerProgramTest, Demo_ServesALibgaduUserAndStopsOnSigterm)
{
	// Port 0 lets the system pick a free port; the program's first line tells which.
	ASSERT_TRUE(Spawn({ "--demo", "--listen", "127.0.0.1:0" }));
	std::string listening = ReadLine();
	const std::string prefix = "owltalk-ggserver: listening on 127.0.0.1:";
	ASSERT_EQ(listening.compare(0, prefix.size(), prefix), 0) << listening;
	// atoi stops at the line feed after the digits.
	uint16_t port = uint16_t(atoi(listening.c_str() + prefix.size()));

	GGTestClient user;
	GGTestLogin login;
	login.uin = GGDemo::kUser;
	login.password = GGDemo::kUserPassword;
	ASSERT_TRUE(user.Login(port, login));
	uin_t ala = 1000002;
	ASSERT_EQ(gg_notify(user.Session(), &ala, 1), 0);
	GGEvent reply = user.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout);
	ASSERT_TRUE(reply);
	EXPECT_EQ(reply->event.notify60[0].uin, ala);
	EXPECT_EQ(std::string(reply->event.notify60[0].descr), "Pij\xea kaw\xea");

	ASSERT_EQ(kill(fPid, SIGTERM), 0);
	EXPECT_EQ(WaitForExit(), 0);
	EXPECT_TRUE(user.WaitForConnectionLost(kTimeout));
}


TEST_F(GGServerProgramTest, BadArguments_ExitWithStatusTwo)
{
	// In turn: no arguments, a host name where an address is needed, a port above 65535, an
	// unreadable account file and an unknown option.
	for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
			{}, { "--listen", "localhost:80" }, { "--listen", "127.0.0.1:70000" },
			{ "--accounts", "/nonexistent" }, { "--frobnicate" } }) {
		ASSERT_TRUE(Spawn(arguments, true));
		EXPECT_EQ(WaitForExit(), 2);
		// The next Spawn overwrites fOutput, so this pipe is closed now; -1 keeps TearDown from
		// closing it again.
		close(fOutput);
		fOutput = -1;
	}
}

}	// namespace
