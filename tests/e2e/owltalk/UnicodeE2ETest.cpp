// Every character both ways on the installed OwlTalk under X, at GG 10 and
// at GG 8: a libgadu peer in a UTF-8 session sends each text of the table,
// which the conversation window shows (the screenshots are to be looked at:
// no empty boxes, no "?"); texts typed with real X input reach the peer
// byte for byte; the descriptions of both sides cross whole.

#include "tests/e2e/owltalk/OwlTalkE2E.h"
#include "tests/support/text/UnicodeSamples.h"

#include "model/Profile.h"

#include <GGProtocol.h>
#include <GGTestClient.h>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kPeer = 4100033;
constexpr const char* kPeerPassword = "peer";
const std::string kPeerDescription = "Nie przeszkadzać – ważne „spotkanie” 👩🏿‍💻 中文";
const std::string kOwnDescription = "Zajęta – „w pracy” … 😀 Жду";

class UnicodeE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kPeer, kPeerPassword);
	}

	// The profile at the protocol of the case, written as the preferences
	// window writes it.
	void SetProtocol(const char* profileName, int32 protocol)
	{
		std::string settings = OwlTalkProcess::SettingsOf(fHome);
		const char* old = std::getenv("XDG_CONFIG_HOME");
		std::string saved = old != nullptr ? old : "";
		setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
		{
			Profile profile;
			BString name(profileName);
			ASSERT_EQ(profile.Load(&name), 0);
			profile.SetProtocol(protocol);
			ASSERT_EQ(profile.Save(), B_OK);
		}
		if (old != nullptr)
			setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}

	void EveryTextBothWaysShownWhole(int32 protocol);
};


void
UnicodeE2ETest::EveryTextBothWaysShownWhole(int32 protocol)
{
	testing_support::Watchdog watchdog(280, "unicode e2e test");
	ProfileRequest request;
	request.profileName = "Ola";
	request.uin = kUser;
	request.password = kPassword;
	request.firstContact = kPeer;
	request.contacts = 1;
	request.startStatus = 5;     // busy, with a description
	request.description = kOwnDescription;
	MakeProfile(request);
	SetProtocol("Ola", protocol);

	GGTestClient peer;
	GGTestLogin login;
	login.uin = kPeer;
	login.password = kPeerPassword;
	login.status = GG_STATUS_BUSY_DESCR;
	login.description = kPeerDescription;
	login.encoding = GG_ENCODING_UTF8;
	ASSERT_TRUE(peer.Login(fServer->Port(), login));
	uin_t watched = kUser;
	ASSERT_EQ(gg_notify(peer.Session(), &watched, 1), 0);

	OwlTalkProcess& program = Start();
	std::string main = XDriver::WaitForWindow("Ola");
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
	std::optional<GGPacketRecord> loginPacket = fServer->WaitForPacket(
		{ .uin = kUser, .type = protocol == Profile::kProtocolGG8 ? kGGLogin80
			: kGGLogin105 }, 10s);
	ASSERT_TRUE(loginPacket);

	// OwlTalk's description reaches the peer whole; the peer's shows in the
	// contact list.
	std::string seen;
	for (GGEvent event = peer.NextEvent(10s); event; event = peer.NextEvent(10s)) {
		const char* description = nullptr;
		if (event->type == GG_EVENT_STATUS60 && event->event.status60.uin == kUser)
			description = event->event.status60.descr;
		if (event->type == GG_EVENT_NOTIFY60 && event->event.notify60[0].uin == kUser)
			description = event->event.notify60[0].descr;
		if (description != nullptr)
			seen = description;
		if (seen == kOwnDescription)
			break;
	}
	EXPECT_EQ(seen, kOwnDescription);
	ASSERT_TRUE(program.WaitForTrace("UPDATE_LIST", 20)) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForPacket({ .uin = kUser, .type = protocol
		== Profile::kProtocolGG8 ? kGGNotifyLast : kGGNotify105Last }, 10s));
	Shot("01-list-with-description");

	// Every text of the table, from the peer.
	for (const UnicodeSample& sample : UnicodeSamples()) {
		ASSERT_GT(gg_send_message(peer.Session(), GG_CLASS_CHAT, kUser,
			reinterpret_cast<const unsigned char*>(sample.text.c_str())), 0) << sample.name;
	}
	std::string title = ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0)
		+ " 1 (" + std::to_string(kPeer) + ")";
	std::string chat = XDriver::WaitForConversation(title);
	ASSERT_FALSE(chat.empty()) << program.TraceTail();
	// The window has shown them all (one SHOW_MESSAGE each, never merged).
	const std::string shown = "ChatWindow::MessageReceived( SHOW_MESSAGE )";
	auto deadline = std::chrono::steady_clock::now() + 20s;
	while (program.CountTrace(shown) < UnicodeSamples().size()
		&& std::chrono::steady_clock::now() < deadline) {
		program.WaitForTrace(shown, 1, program.TraceLength());
	}
	ASSERT_EQ(program.CountTrace(shown), UnicodeSamples().size()) << program.TraceTail();
	Shot("02-received-table");

	// Typed with real X input into the conversation, each line reaches the
	// peer byte for byte.
	const std::vector<std::string> typed = {
		"Zażółć gęślą jaźń „cytat” – … € ©",
		"Příliš žluťoučký kůň; Grüße",
		"Съешь ещё 中文 日本語",
		"שלום 😀 👍",
	};
	WindowGeometry geometry = XDriver::Geometry(chat);
	ASSERT_TRUE(XDriver::ClickToFocus(chat, geometry.width / 2, geometry.height - 12));
	for (const std::string& line : typed) {
		ASSERT_TRUE(XDriver::Type(line, 200));
		ASSERT_TRUE(XDriver::Key({"Return"}));
		GGEvent message = peer.WaitForEvent(GG_EVENT_MSG, 20s);
		ASSERT_TRUE(message) << line << "\n" << program.TraceTail();
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->event.msg.message)), line);
	}
	Shot("03-typed-lines");

	ChooseFromMainMenu(main, {"q"});
	ExpectExit(program);
}


TEST_F(UnicodeE2ETest, GG10_EveryTextBothWaysShownWhole)
{
	EveryTextBothWaysShownWhole(Profile::kProtocolGG10);
}


TEST_F(UnicodeE2ETest, GG8_EveryTextBothWaysShownWhole)
{
	EveryTextBothWaysShownWhole(Profile::kProtocolGG8);
}

}	// namespace
}	// namespace owltalk_e2e
