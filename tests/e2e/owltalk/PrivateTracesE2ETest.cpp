// What the installed OwlTalk writes to standard error over a login and a
// conversation (one line each way): by default its own trace lines only,
// no message text and no packet dump; with OWLTALK_DEBUG=1 libgadu's
// dumps too, the messages in them, and never the password.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

#include <cctype>
#include <sstream>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kEwa = 4100022;
// Both texts are plain ASCII and longer than one 16-byte dump row (30 and 25 characters), so a
// search of the dump finds them only once its rows are joined.
const std::string kIncoming = "Kino o osiemnastej, bilety mam";
const std::string kTyped = "Dobrze, czekam przy kasie";

// The bytes of libgadu's hex dump lines ("0010:  33 32 31 10 ..."), joined.
std::string DumpedBytes(const std::string& written)
{
	std::string bytes;
	std::istringstream lines(written);
	std::string line;
	// Checks the bound first, so short or cut-off lines can be probed at any column.
	auto isHex = [&](size_t at) {
		return at < line.size() && isxdigit(static_cast<unsigned char>(line[at]));
	};
	while (std::getline(lines, line)) {
		// A dump row needs four hex digits, then a colon and two spaces, which puts its first byte
		// at column 7. Other trace lines are skipped.
		if (line.size() < 7 || !isHex(0) || !isHex(1) || !isHex(2) || !isHex(3)
			|| line.compare(4, 3, ":  ") != 0)
			continue;
		// Each byte takes three columns, so a full row starts its bytes at columns 7, 10, ... 52.
		// A shorter last row ends the loop at the first pair that is not hex; "33 32" adds the
		// characters "32".
		for (size_t i = 7; i < 7 + 16 * 3 && isHex(i) && isHex(i + 1); i += 3)
			bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
	}
	return bytes;
}

class PrivateTracesE2ETest : public OwlTalkE2ETest,
	public ::testing::WithParamInterface<bool> {
protected:
	// Called from StartServer() before the server starts, so Ewa's account exists before the
	// program logs in.
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kEwa, "ewa");
		server.SetPresence(kEwa, 2);
	}
};

TEST_P(PrivateTracesE2ETest, LoginAndConversation_DumpsOnlyWhenAsked)
{
	bool debug = GetParam();
	testing_support::Watchdog watchdog(200, "private traces e2e test");
	ProfileRequest profile;
	profile.profileName = "Zofia";
	profile.uin = kUser;
	profile.password = kPassword;
	profile.firstContact = kEwa;
	profile.contacts = 1;
	MakeProfile(profile);

	// The child gets only a fixed list of variables plus these, so an OWLTALK_DEBUG set in the
	// tester's own shell does not reach the default case.
	OwlTalkProcess& program = Start(debug ? std::vector<std::string>{"OWLTALK_DEBUG=1"}
		: std::vector<std::string>{});
	std::string main = XDriver::WaitForWindow("Zofia");
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();

	ASSERT_NE(fServer->SendMessage(kEwa, kUser, kIncoming), 0u);
	std::string title = ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0)
		+ " 1 (" + std::to_string(kEwa) + ")";
	std::string chat = XDriver::WaitForConversation(title);
	ASSERT_FALSE(chat.empty()) << program.TraceTail();
	ASSERT_TRUE(program.WaitForTrace("ChatWindow::MessageReceived( SHOW_MESSAGE )"))
		<< program.TraceTail();
	WindowGeometry geometry = XDriver::Geometry(chat);
	ASSERT_TRUE(XDriver::ClickToFocus(chat, geometry.width / 2, geometry.height - 12));
	ASSERT_TRUE(XDriver::Type(kTyped));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	// Waiting for the server to receive the reply ensures it was sent before the program is told
	// to quit.
	ASSERT_TRUE(WaitForMessages(1)) << program.TraceTail();

	ChooseFromMainMenu(main, {"q"});
	ExpectExit(program);

	std::string written = program.Traces();
	std::string dumped = DumpedBytes(written);
	EXPECT_NE(written.find("Network::Login("), std::string::npos);
	EXPECT_NE(written.find("ChatWindow::MessageReceived( SHOW_MESSAGE )"), std::string::npos);
	EXPECT_EQ(written.find(kPassword), std::string::npos);
	if (debug) {
		EXPECT_NE(written.find("gg_login"), std::string::npos);
		EXPECT_NE(dumped.find(kIncoming), std::string::npos);
		EXPECT_NE(dumped.find(kTyped), std::string::npos);
	} else {
		EXPECT_EQ(written.find(kIncoming), std::string::npos);
		EXPECT_EQ(written.find(kTyped), std::string::npos);
		EXPECT_EQ(written.find("79 20 62 69 6c 65 74 79"), std::string::npos);  // "y bilety"
		// Stricter than a search for the texts: not one dump row with bytes may appear.
		EXPECT_EQ(dumped, "");
		EXPECT_EQ(written.find("gg_"), std::string::npos);
	}
}

// The suffix becomes part of the test's name, and so of its home folder, which keeps the two runs'
// settings and logs apart.
INSTANTIATE_TEST_SUITE_P(Debug, PrivateTracesE2ETest, ::testing::Values(false, true),
	[](const ::testing::TestParamInfo<bool>& info) {
		return info.param ? std::string("Debug") : std::string("Default");
	});

}  // namespace
}  // namespace owltalk_e2e
