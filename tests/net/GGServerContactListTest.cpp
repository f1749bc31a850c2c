// The server's copy of a contact list with real libgadu: GET in one part and
// in several, an empty list, and PUT in one and several parts.

#include "GGServerFixture.h"


namespace {

// Exchanges contact lists between a libgadu client and the server, and checks both the text that
// arrives and the packets that carried it. Get sends a request and waits for libgadu's event,
// which holds the joined text however many reply packets it took. The server's packet record then
// shows the number and kind of the parts. A derived fixture shrinks the reply chunk so that a
// short list already needs several.
class GGServerContactListTest : public GGServerTest {
protected:
	GGServerContactListTest(GGServerConfig config = GGServerConfig()) : GGServerTest(config) {}

	// Asks for the list and returns the reply event.
	GGEvent Get(GGTestClient& client)
	{
		// A request that could not be sent gives an empty event at once, without waiting out the
		// timeout. Callers must therefore test the result before reading it.
		if (gg_userlist_request(client.Session(), GG_USERLIST_GET, nullptr) != 0)
			return nullptr;
		return client.WaitForEvent(GG_EVENT_USERLIST, kTimeout);
	}

	size_t RepliesSent(uint32_t uin)
	{
		return server.Packets({ .uin = uin, .type = kGGUserlistReply, .fromServer = true }).size();
	}
};


const std::string kOneContact = "Jan;Kowalski;;Janek;;;7654321;;0;;0;\r\n";


TEST_F(GGServerContactListTest, Get_ReturnsTheStoredTextInOnePart)
{
	ASSERT_TRUE(server.SetStoredContactList(kAlice, kOneContact));
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));

	GGEvent reply = Get(alice);
	ASSERT_TRUE(reply);
	EXPECT_EQ(reply->event.userlist.type, GG_USERLIST_GET_REPLY);
	// This has to stop the test, because building a string from a null pointer is undefined.
	ASSERT_NE(reply->event.userlist.reply, nullptr);
	EXPECT_EQ(std::string(reply->event.userlist.reply), kOneContact);
	EXPECT_EQ(RepliesSent(kAlice), 1u);
	std::optional<GGPacketRecord> request = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGUserlistRequest }, kTimeout);
	ASSERT_TRUE(request);
	// A GET request is the subtype byte alone, with no text after it.
	EXPECT_EQ(request->payload, "\x02");
}


TEST_F(GGServerContactListTest, Get_OfAnEmptyListGivesNoText)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGEvent reply = Get(alice);
	ASSERT_TRUE(reply);
	EXPECT_EQ(reply->event.userlist.type, GG_USERLIST_GET_REPLY);
	// The event has the same type as for a stored list; only the null pointer tells that there is
	// no text.
	EXPECT_EQ(reply->event.userlist.reply, nullptr);
}


class GGServerSmallChunkTest : public GGServerContactListTest {
protected:
	GGServerSmallChunkTest() : GGServerContactListTest(Config()) {}

	// Static because it runs while the base class is still being constructed, before this object's
	// own part exists.
	static GGServerConfig Config()
	{
		GGServerConfig config;
		config.userlistChunkSize = 16;
		return config;
	}
};


TEST_F(GGServerSmallChunkTest, Get_OfALongListComesInPartsAndJoinsUnchanged)
{
	// Three lines, UTF-8 names included: passed through byte for byte.
	std::string text = kOneContact
		+ "\xc5\x81ukasz;\xc5\xbb\xc3\xb3\xc5\x82w;;\xc5\x81ukasz;;;2222222;;0;;0;\r\n"
		+ "Ala;;;Ala;;;3333333;;0;;0;\r\n";
	ASSERT_TRUE(server.SetStoredContactList(kAlice, text));
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));

	GGEvent reply = Get(alice);
	ASSERT_TRUE(reply);
	EXPECT_EQ(reply->event.userlist.type, GG_USERLIST_GET_REPLY);
	ASSERT_NE(reply->event.userlist.reply, nullptr);
	EXPECT_EQ(std::string(reply->event.userlist.reply), text);

	std::vector<GGPacketRecord> parts = server.Packets(
		{ .uin = kAlice, .type = kGGUserlistReply, .fromServer = true });
	// The division rounds up. The text is 38 + 43 + 28 = 109 bytes, so (109 + 15) / 16 = 7 parts:
	// six of 16 bytes and one of 13.
	ASSERT_EQ(parts.size(), (text.size() + 15) / 16);
	// Every part but the last is marked as having more to come; the last carries the plain reply
	// subtype.
	for (size_t i = 0; i + 1 < parts.size(); i++)
		EXPECT_EQ(parts[i].fields.subtype, GG_USERLIST_GET_MORE_REPLY);
	EXPECT_EQ(parts.back().fields.subtype, GG_USERLIST_GET_REPLY);
}


TEST_F(GGServerContactListTest, Put_StoresTheTextInOneOrSeveralParts)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	std::string shortList = kOneContact;
	// libgadu sends more than 2047 bytes in parts of 2047.
	std::string longList;
	// Lines of 32, 34 and 36 bytes add up to 320 + 3060 + 1800 = 5180, enough for three parts.
	for (int i = 0; i < 150; i++)
		longList += "Kontakt" + std::to_string(i) + ";;;K" + std::to_string(i) + ";;;"
			+ std::to_string(4000000 + i) + ";;0;;0;\r\n";
	ASSERT_GT(longList.size(), 2 * 2047u);

	// The long list follows the short one on the same session, so it must replace the stored text,
	// not add to it.
	for (const std::string& text : { shortList, longList }) {
		SCOPED_TRACE(text.size());
		ASSERT_EQ(gg_userlist_request(alice.Session(), GG_USERLIST_PUT, text.c_str()), 0);
		GGEvent reply = alice.WaitForEvent(GG_EVENT_USERLIST, kTimeout);
		ASSERT_TRUE(reply);
		EXPECT_EQ(reply->event.userlist.type, GG_USERLIST_PUT_REPLY);
		EXPECT_EQ(server.StoredContactList(kAlice), text);

		// What was put is what a GET returns.
		GGEvent got = Get(alice);
		ASSERT_TRUE(got);
		ASSERT_NE(got->event.userlist.reply, nullptr);
		EXPECT_EQ(std::string(got->event.userlist.reply), text);
	}
	size_t continuations = 0;
	for (const GGPacketRecord& request : server.Packets({ .uin = kAlice, .type = kGGUserlistRequest }))
		continuations += request.fields.subtype == GG_USERLIST_PUT_MORE ? 1 : 0;
	// The first part of a PUT has the plain subtype and only later ones count here: 5180 / 2047 =
	// 2. The short list adds none. The formula holds as long as the length is not an exact
	// multiple of 2047.
	EXPECT_EQ(continuations, longList.size() / 2047);
}

}	// namespace
