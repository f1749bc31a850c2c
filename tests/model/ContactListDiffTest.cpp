// What an import would change (ContactListDiff), and the dated backup the
// list is kept as before an import replaces it (Userlist::WriteBackup).

#include "model/ContactListDiff.h"

#include "model/Userlist.h"
#include "tests/model/SettingsFolder.h"

#include <Autolock.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<ContactListDiff::Contact> Contacts(const char* fileText)
{
	Userlist list;
	list.AddFromFileText(fileText, strlen(fileText));
	BAutolock lock(list.ContactListLock());
	return ContactListDiff::FromList(list.GetList());
}

std::vector<std::string> Labels(const std::vector<ContactListDiff::Contact>& contacts)
{
	std::vector<std::string> labels;
	for (const ContactListDiff::Contact& contact : contacts)
		labels.push_back(contact.Label().String());
	return labels;
}

}  // namespace


TEST(ContactListDiffTest, FindsWhatIsAddedRemovedAndChangedByNumber)
{
	struct Case {
		const char* name;
		const char* before;
		const char* server;
		std::vector<std::string> added;
		std::vector<std::string> removed;
		std::vector<std::string> changed;
		std::vector<uint32> watch;
		std::vector<uint32> forget;
	};
	const Case cases[] = {
		{"the same list", "A;;;Ala;;;1;\r\nB;;;Bob;;;2;a@b\r\n", "A;;;Ala;;;1;\r\nB;;;Bob;;;2;a@b",
			{}, {}, {}, {}, {}},
		{"another order only", "A;;;Ala;;;1;\r\nB;;;Bob;;;2;\r\n",
			"B;;;Bob;;;2;\r\nA;;;Ala;;;1;\r\n", {}, {}, {}, {}, {}},
		// The presence and the unused fields of the server's lines count
		// for nothing; what the file keeps does.
		{"a field the file keeps", "A;;;Ala;;;1;\r\n", "A;;;Ala;600;;1;\r\n", {}, {},
			{"Ala (1)"}, {}, {}},
		{"added and removed", "A;;;Ala;;;1;\r\nB;;;Bob;;;2;\r\n",
			"B;;;Bob;;;2;\r\nC;;;Cyryl;;;3;\r\n", {"Cyryl (3)"}, {"Ala (1)"}, {}, {3}, {1}},
		{"everything from nothing", "", "A;;;Ala;;;1;\r\n", {"Ala (1)"}, {}, {}, {1}, {}},
		{"nothing left", "A;;;Ala;;;1;\r\n", "", {}, {"Ala (1)"}, {}, {}, {1}},
		// A number twice is matched in order; the session watches it still.
		{"a number twice", "A;;;Ala;;;1;\r\nA;;;Ala;;;1;\r\n", "A;;;Ala;;;1;\r\n", {},
			{"Ala (1)"}, {}, {}, {}},
		// The server's number 0 is a contact too, never watched.
		{"number zero", "", "Z;;;Zero;;;;\r\n", {"Zero (0)"}, {}, {}, {}, {}},
		// Labels fall back on the name, then the nick, then the number.
		{"labels", "", "Jan;Nowak;;;;;5;\r\n;;nick;;;;6;\r\n;;;;;;7;\r\n",
			{"Jan Nowak (5)", "nick (6)", "(7)"}, {}, {}, {5, 6, 7}, {}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		ContactListDiff diff(Contacts(test.before), ContactListDiff::FromServerText(test.server));
		EXPECT_EQ(Labels(diff.Added()), test.added);
		EXPECT_EQ(Labels(diff.Removed()), test.removed);
		std::vector<std::string> changed;
		for (const ContactListDiff::Change& change : diff.Changed())
			changed.push_back(change.before.Label().String());
		EXPECT_EQ(changed, test.changed);
		EXPECT_EQ(diff.NumbersToWatch(), test.watch);
		EXPECT_EQ(diff.NumbersToForget(), test.forget);
		EXPECT_EQ(diff.IsEmpty(), test.added.empty() && test.removed.empty()
			&& test.changed.empty());
	}
}


TEST(ContactListDiffTest, AListThatWentThroughTheFileComparesEqual)
{
	// The file cannot keep ";" or a line break in a field: what a write and
	// a read make of the list is the same list.
	Userlist list;
	list.Add(1, "Ala; Ola", "", "", "Ala\nOla", "", "");
	char* text = list.Dump();
	std::vector<ContactListDiff::Contact> before;
	{
		BAutolock lock(list.ContactListLock());
		before = ContactListDiff::FromList(list.GetList());
	}
	EXPECT_TRUE(ContactListDiff(before, ContactListDiff::FromServerText(text)).IsEmpty())
		<< text;
	free(text);
	EXPECT_STREQ(ContactListDiff({}, before).Summary().String(), "1 added, 0 removed, 0 changed");
}


TEST(UserlistBackupTest, KeepsTheListBesideItsFileNeverOverAnother)
{
	SettingsFolder settings;
	ASSERT_TRUE(settings.MakeProfileFolder("Dom"));
	Userlist list;
	list.Add(7, "\xc5\x81ucja", "", "", "\xc5\x81ucja", "", "");
	BString name("Dom");

	// Three in the same second: each its own file, "-2" and "-3" after the
	// date and time (or a second later, a name of its own).
	std::vector<std::string> names;
	for (int i = 0; i < 3; i++) {
		BString keptAs;
		ASSERT_EQ(list.WriteBackup(&name, &keptAs), B_OK);
		names.push_back(keptAs.String());
	}
	for (const std::string& leaf : names) {
		SCOPED_TRACE(leaf);
		EXPECT_EQ(leaf.rfind("Userlist.", 0), 0u);
		EXPECT_EQ(ReadWholeFile(settings.File("Dom", leaf.c_str())),
			"\xc5\x81ucja;;;\xc5\x81ucja;;;7;\r\n");
		struct stat info;
		ASSERT_EQ(stat(settings.File("Dom", leaf.c_str()).c_str(), &info), 0);
		EXPECT_EQ(info.st_mode & 0777, 0600u);
	}
	EXPECT_NE(names[0], names[1]);
	EXPECT_NE(names[1], names[2]);
	EXPECT_NE(names[0], names[2]);

	// The name: local date and time, no colons.
	struct tm when {};
	when.tm_year = 2027 - 1900;
	when.tm_mon = 0;
	when.tm_mday = 1;
	when.tm_hour = 18;
	when.tm_min = 30;
	when.tm_isdst = -1;
	EXPECT_STREQ(Userlist::BackupName(mktime(&when)).String(),
		"Userlist.2027-01-01T18-30-00.bak");

	// No profile folder: nothing is written, and it says so.
	BString missing("Nie ma");
	BString keptAs("x");
	EXPECT_NE(list.WriteBackup(&missing, &keptAs), B_OK);
	EXPECT_TRUE(keptAs.IsEmpty());
}
