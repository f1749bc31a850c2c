// The contact list managed as a person does it, on the installed program
// with real X input: a contact added from "Userlist", a conversation with a
// number that is not on the list ("Write to number…") and its "Add to
// list", a contact deleted with the Delete key after the question, the
// list sent to the server and taken back from it after the review (with
// the dated backup), and a second import that has nothing to change. The
// list file and the server's copy are read back at each step.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

#include "tests/platform/storage/FileHelpers.h"

#include <GGProtocol.h>

#include <algorithm>
#include <functional>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kDawid = 4300001;
constexpr uint32_t kEwa = 4300002;
const char* const kProfile = "Kontakty";

class ContactsE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kDawid, "dawid");
		server.SetPresence(kDawid, 2);
		server.AddAccount(kEwa, "ewa");
	}

	std::string Focused(const std::string& title)
	{
		std::string window = XDriver::WaitForWindow(title);
		EXPECT_FALSE(window.empty()) << title;
		if (!window.empty()) {
			EXPECT_TRUE(XDriver::Focus(window));
		}
		return window;
	}

	// "Menu" > "Userlist" > the item starting with `letter`.
	void ChooseFromUserlist(const std::string& main, const std::string& letter)
	{
		// Off the menu bar first: xdotool's synchronous move waits long for
		// a pointer that is where it is told to go already.
		ASSERT_TRUE(XDriver::MoveTo(main, 150, 200));
		OpenMainMenu(main);
		ForgetMappedWindows();
		ASSERT_TRUE(XDriver::Key({"u", "Right"}));
		ASSERT_TRUE(WaitForNewMenu()) << "the Userlist submenu did not open";
		ChooseByLetters({letter});
	}

	// Answers the window titled `title` with Return and waits until it goes.
	void Confirm(const std::string& title)
	{
		std::string window = Focused(title);
		ASSERT_FALSE(window.empty());
		ASSERT_TRUE(XDriver::Key({"Return"}));
		ASSERT_TRUE(XDriver::WaitForWindowGone(title)) << title;
	}

	std::string ProfileFile(const std::string& leaf) const
	{
		return OwlTalkProcess::SettingsOf(fHome) + "/OwlTalk/Profiles/" + kProfile + "/" + leaf;
	}

	std::string ListFile() const { return ReadWholeFile(ProfileFile("Userlist")); }

	std::vector<std::string> Backups() const
	{
		std::vector<std::string> found;
		for (const auto& entry : std::filesystem::directory_iterator(
				std::filesystem::path(ProfileFile("Userlist")).parent_path())) {
			std::string leaf = entry.path().filename();
			if (leaf.rfind("Userlist.", 0) == 0 && leaf.size() > 4
				&& leaf.compare(leaf.size() - 4, 4, ".bak") == 0) {
				found.push_back(leaf);
			}
		}
		return found;
	}

	// Waits until `condition` holds, for at most ten seconds.
	static bool Eventually(const std::function<bool()>& condition)
	{
		for (int attempt = 0; attempt < 1000; attempt++) {
			if (condition())
				return true;
			usleep(10000);
		}
		return condition();
	}

	bool ServerHeard(uint32_t type, uint32_t uin, uint64_t after)
	{
		return fServer->WaitForPacket({ .uin = kUser, .type = type, .after = after }, 10s)
			.has_value()
			&& Eventually([&] {
				for (const GGPacketRecord& packet : fServer->Packets(
						{ .uin = kUser, .type = type, .after = after })) {
					if (std::find(packet.fields.contacts.begin(), packet.fields.contacts.end(),
							uin) != packet.fields.contacts.end()) {
						return true;
					}
				}
				return false;
			});
	}
};

TEST_F(ContactsE2ETest, AddWriteToAStrangerDeleteSendAndGetBack)
{
	testing_support::Watchdog watchdog(280, "contacts e2e test");
	ProfileRequest profile;
	profile.profileName = kProfile;
	profile.uin = kUser;
	profile.password = kPassword;
	profile.contacts = 2;
	profile.firstContact = 4200001;
	MakeProfile(profile);
	OwlTalkProcess& program = Start();
	std::string main = XDriver::WaitForWindow(kProfile);
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForPacket({ .uin = kUser, .type = kGGNotify105Last }, 10s));
	Shot("01-logged-in");

	// "Add contact…": the number has the keys, Tab goes on to the name,
	// Return is OK.
	uint64_t mark = fServer->LastSerial();
	ChooseFromUserlist(main, "a");
	Focused("New contact");
	ASSERT_TRUE(XDriver::Type(std::to_string(kDawid)));
	ASSERT_TRUE(XDriver::Key({"Tab"}));
	ASSERT_TRUE(XDriver::Type("Dawid \xc5\x81\xc4\x85""cki", 250));
	Shot("02-new-contact");
	ASSERT_TRUE(XDriver::Key({"Return"}));
	ASSERT_TRUE(XDriver::WaitForWindowGone("New contact"));
	EXPECT_TRUE(Eventually([&] {
		return ListFile().find("Dawid \xc5\x81\xc4\x85""cki;;;Dawid \xc5\x81\xc4\x85""cki;;;"
			"4300001;\r\n") != std::string::npos;
	})) << ListFile();
	EXPECT_TRUE(ServerHeard(kGGAddNotify105, kDawid, mark)) << program.TraceTail();
	Shot("03-added");

	// "Write to number…": a conversation with a number off the list, whose
	// "Add to list" puts it on.
	XDriver::Focus(main);
	ChooseFromUserlist(main, "w");
	Focused("Write to number");
	ASSERT_TRUE(XDriver::Type(std::to_string(kEwa)));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	std::string stranger = Focused("[Stranger] (4300002)");
	ASSERT_FALSE(stranger.empty()) << program.TraceTail();
	Shot("04-stranger");
	WindowGeometry geometry = XDriver::Geometry(stranger);
	ASSERT_TRUE(XDriver::Click(stranger, geometry.width - 65, 20));
	Focused("New contact");
	ASSERT_TRUE(XDriver::Type("Ewa", 250));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	EXPECT_FALSE(XDriver::WaitForWindow("Ewa (4300002)").empty()) << program.TraceTail();
	EXPECT_NE(ListFile().find("Ewa;;;Ewa;;;4300002;\r\n"), std::string::npos) << ListFile();
	Shot("05-stranger-added");

	// The Delete key on the first row asks; Return deletes it.
	const std::string beforeDelete = ListFile();
	mark = fServer->LastSerial();
	XDriver::Focus(main);
	ASSERT_TRUE(XDriver::Key({"Tab", "Down", "Delete"}));
	Focused("Delete contact");
	Shot("06-delete-question");
	Confirm("Delete contact");
	ASSERT_TRUE(Eventually([&] { return ListFile() != beforeDelete; })) << ListFile();
	// Dawid is there and first: he is the one gone, from the file and from
	// what the server watches.
	EXPECT_EQ(ListFile().find(";4300001;"), std::string::npos) << ListFile();
	EXPECT_TRUE(ServerHeard(kGGRemoveNotify105, kDawid, mark)) << program.TraceTail();
	Shot("07-deleted");

	// "Send to server": the server keeps the list as the file has it.
	ChooseFromUserlist(main, "s");
	Confirm("Export");
	EXPECT_EQ(fServer->StoredContactList(kUser), ListFile());

	// The server's copy gains a contact: "Get from server" shows it, Return
	// takes it (the list there was is kept beside the file), and the note
	// says where.
	const std::string beforeImport = ListFile();
	ASSERT_TRUE(fServer->SetStoredContactList(kUser,
		beforeImport + "Nowy;;;Nowy;;;4300003;\r\n"));
	XDriver::Focus(main);
	ChooseFromUserlist(main, "g");
	Focused("Contact list from server");
	Shot("08-review");
	ASSERT_TRUE(XDriver::Key({"Return"}));
	ASSERT_TRUE(XDriver::WaitForWindowGone("Contact list from server"));
	EXPECT_TRUE(Eventually([&] { return Backups().size() == 1; }));
	Focused("Get from server");
	Shot("09-imported");
	Confirm("Get from server");
	ASSERT_EQ(Backups().size(), 1u);
	EXPECT_EQ(ReadWholeFile(ProfileFile(Backups()[0])), beforeImport);
	EXPECT_EQ(ListFile(), beforeImport + "Nowy;;;Nowy;;;4300003;\r\n");

	// Again: nothing to change, no second backup.
	XDriver::Focus(main);
	ChooseFromUserlist(main, "g");
	Focused("Get from server");
	Shot("10-nothing-to-change");
	Confirm("Get from server");
	EXPECT_EQ(Backups().size(), 1u);

	XDriver::Focus(main);
	ChooseFromMainMenu(main, {"q"});
	ExpectExit(program);
}

}	// namespace
}	// namespace owltalk_e2e
