// The legacy status packets, sent on request, each producing its libgadu
// event: GG_EVENT_STATUS, GG_EVENT_NOTIFY, GG_EVENT_NOTIFY_DESCR and
// GG_EVENT_STATUS60, with CP1250 descriptions passed through.

#include "GGServerFixture.h"

#include <functional>


namespace {

// Runs one test body over a table of cases, each pairing a function that makes the server send a
// packet with a function that checks the libgadu event it causes. The body logs a client in,
// sends, takes the next event and compares its type before handing it to the check. That order
// matters, since the check reads the part of the event that belongs to that type.
struct LegacyCase {
	const char* name;
	std::function<bool(GGTestServer&)> send;
	std::function<void(const gg_event&)> check;
	int eventType;
};


class GGServerLegacyTest : public GGServerTest,
	public ::testing::WithParamInterface<LegacyCase> {
};


std::string
Text(const char* text)
{
	return text != nullptr ? std::string(text) : std::string("(null)");
}


TEST_P(GGServerLegacyTest, LegacyPacket_ProducesItsEvent)
{
	const LegacyCase& legacy = GetParam();
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	ASSERT_TRUE(legacy.send(server));
	GGEvent event = alice.NextEvent(kTimeout);
	ASSERT_TRUE(event);
	// libgadu keeps event data in a union, and the type says which member is valid. The test must
	// stop here on a mismatch, before the check reads the wrong one.
	ASSERT_EQ(event->type, legacy.eventType);
	legacy.check(*event);
}


INSTANTIATE_TEST_SUITE_P(Packets, GGServerLegacyTest, ::testing::Values(
	LegacyCase{ "Status",
		[](GGTestServer& server) {
			return server.SendLegacyStatus(kAlice, kBob, GG_STATUS_BUSY_DESCR, kPolishUtf8);
		},
		[](const gg_event& event) {
			EXPECT_EQ(event.event.status.uin, kBob);
			EXPECT_EQ(event.event.status.status, uint32_t(GG_STATUS_BUSY_DESCR));
			// The text was handed to the server as UTF-8. The session was opened with the default
			// CP1250 encoding, so the application sees it in those bytes.
			EXPECT_EQ(Text(event.event.status.descr), kPolishCp1250);
		},
		GG_EVENT_STATUS },
	LegacyCase{ "NotifyReply",
		[](GGTestServer& server) {
			return server.SendLegacyNotifyReply(kAlice,
				{ { kBob, GG_STATUS_AVAIL }, { kCarol, GG_STATUS_BUSY } });
		},
		[](const gg_event& event) {
			const gg_notify_reply* entries = event.event.notify;
			EXPECT_EQ(entries[0].uin, kBob);
			EXPECT_EQ(entries[0].status, uint32_t(GG_STATUS_AVAIL));
			EXPECT_EQ(entries[1].uin, kCarol);
			EXPECT_EQ(entries[1].status, uint32_t(GG_STATUS_BUSY));
			// The list carries no count; an entry with number 0 ends it, here right after the two
			// that were sent.
			EXPECT_EQ(entries[2].uin, 0u);
		},
		GG_EVENT_NOTIFY },
	LegacyCase{ "NotifyReplyWithDescription",
		[](GGTestServer& server) {
			return server.SendLegacyNotifyReply(kAlice,
				{ { kBob, GG_STATUS_AVAIL_DESCR } }, kPolishUtf8);
		},
		[](const gg_event& event) {
			const gg_notify_reply* entries = event.event.notify_descr.notify;
			EXPECT_EQ(entries[0].uin, kBob);
			EXPECT_EQ(entries[0].status, uint32_t(GG_STATUS_AVAIL_DESCR));
			// The same end mark follows the single entry, while the description stands beside the
			// list and not inside it.
			EXPECT_EQ(entries[1].uin, 0u);
			EXPECT_EQ(Text(event.event.notify_descr.descr), kPolishCp1250);
		},
		GG_EVENT_NOTIFY_DESCR },
	LegacyCase{ "Status60",
		[](GGTestServer& server) {
			// Flags in the top byte of the number are masked off by libgadu.
			return server.SendLegacyStatus60(kAlice, kBob | 0x40000000u,
				GG_STATUS_AVAIL_DESCR, "Opis " + kPolishUtf8);
		},
		[](const gg_event& event) {
			// The number went out as 0x4074cbb1 and has to come back as 0x0074cbb1, which is kBob.
			EXPECT_EQ(event.event.status60.uin, kBob);
			EXPECT_EQ(event.event.status60.status, GG_STATUS_AVAIL_DESCR);
			EXPECT_EQ(Text(event.event.status60.descr), "Opis " + kPolishCp1250);
		},
		GG_EVENT_STATUS60 }),
	[](const ::testing::TestParamInfo<LegacyCase>& info) { return info.param.name; });

}	// namespace
