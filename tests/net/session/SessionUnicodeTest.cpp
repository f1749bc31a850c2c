// Every character through a real Network at both protocols OwlTalk offers
// (GG 10 and GG 8), with a libgadu peer in a UTF-8 session: messages both
// ways, the contact's description and the own one, each byte for byte.
// Before the session spoke UTF-8, GG 8 gave no presence and lost the
// messages, and everything outside ISO-8859-2 was lost at either protocol.

#include "SessionFixture.h"

#include "tests/support/text/UnicodeSamples.h"

#include <GGPacketCodec.h>

namespace {

struct ProtocolCase {
	const char* name;
	int32 protocol;
};

void PrintTo(const ProtocolCase& test, std::ostream* stream)
{
	*stream << test.name;
}

class SessionUnicodeTest : public SessionTest,
	public ::testing::WithParamInterface<ProtocolCase> {};


TEST_P(SessionUnicodeTest, EveryText_CrossesBothWaysByteForByte)
{
	profile.SetProtocol(GetParam().protocol);
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8));
	ASSERT_TRUE(Watch(bob, kBob, { kAlice }));
	ASSERT_TRUE(Connect());

	for (const UnicodeSample& sample : UnicodeSamples()) {
		SCOPED_TRACE(sample.name);
		// Bob's description reaches Alice's contact record.
		ASSERT_EQ(gg_change_status_descr(bob.Session(), GG_STATUS_BUSY_DESCR,
			sample.text.c_str()), 0);
		EXPECT_TRUE(Eventually([&] { return DescriptionOf(kBob) == sample.text; }))
			<< DescriptionOf(kBob);
		EXPECT_EQ(StatusOf(kBob), GG_STATUS_BUSY_DESCR);

		// Alice's description reaches Bob.
		network->ChooseStatus(GG_STATUS_AVAIL_DESCR, new BString(sample.text.c_str()));
		// (Her login's status may come first.)
		std::string seen;
		for (GGEvent status = bob.WaitForEvent(GG_EVENT_STATUS60, kTimeout); status;
				status = bob.WaitForEvent(GG_EVENT_STATUS60, kTimeout)) {
			seen = status->event.status60.descr != nullptr ? status->event.status60.descr : "";
			if (status->event.status60.uin == kAlice
				&& status->event.status60.status == GG_STATUS_AVAIL_DESCR) {
				break;
			}
		}
		EXPECT_EQ(seen, sample.text);

		// Bob's message is shown in Alice's window.
		ASSERT_GT(gg_send_message(bob.Session(), GG_CLASS_CHAT, kAlice,
			reinterpret_cast<const unsigned char*>(sample.text.c_str())), 0);
		ASSERT_TRUE(owner.WaitForWindows(1));
		RecordingOwner::Made made = owner.Windows()[0];
		ASSERT_TRUE(made.log->WaitForText(SHOW_MESSAGE, sample.text))
			<< "last: " << (made.log->Entries().empty() ? "" : made.log->Entries().back().text);

		// Alice's message reaches Bob.
		BMessage message(SEND_MESSAGE);
		message.AddInt32("who", static_cast<int32>(kBob));
		message.AddString("msg", sample.text.c_str());
		ASSERT_EQ(network->PostMessage(&message), B_OK);
		GGEvent received = bob.WaitForEvent(GG_EVENT_MSG, kTimeout);
		ASSERT_TRUE(received);
		EXPECT_EQ(received->event.msg.sender, kAlice);
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(received->event.msg.message)),
			sample.text);
	}
}


INSTANTIATE_TEST_SUITE_P(Protocols, SessionUnicodeTest, ::testing::Values(
	ProtocolCase{"GG10", Profile::kProtocolGG10},
	ProtocolCase{"GG8", Profile::kProtocolGG8}),
	[](const ::testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

}  // namespace


namespace {

class SessionOldPeerTest : public SessionTest {};

// A peer that reads only Windows-1250 (libgadu at GG 8 in a CP1250 session,
// as older clients are) gets each text in that form, whole where the table
// holds it; OwlTalk's own text stays UTF-8.
TEST_F(SessionOldPeerTest, OwlTalksMessages_ReachAnOldPeerInWindows1250)
{
	GGTestClient carol;
	GGTestLogin login;
	login.uin = kCarol;
	login.password = PasswordOf(kCarol);
	login.encoding = GG_ENCODING_CP1250;
	login.protocol = 0x2e;
	ASSERT_TRUE(carol.Login(server.Port(), login));
	ASSERT_TRUE(Connect());

	for (const UnicodeSample& sample : UnicodeSamples()) {
		SCOPED_TRACE(sample.name);
		BMessage message(SEND_MESSAGE);
		message.AddInt32("who", static_cast<int32>(kCarol));
		message.AddString("msg", sample.text.c_str());
		ASSERT_EQ(network->PostMessage(&message), B_OK);
		GGEvent received = carol.WaitForEvent(GG_EVENT_MSG, kTimeout);
		ASSERT_TRUE(received);
		std::string text = reinterpret_cast<const char*>(received->event.msg.message);
		EXPECT_EQ(text, Windows1250Of(sample.text));
		if (sample.fitsWindows1250)
			EXPECT_EQ(text.find('?'), std::string::npos) << text;
		// Never the 0x1A of the old conversion.
		EXPECT_EQ(text.find('\x1A'), std::string::npos);
	}
}

}  // namespace
