/*
 * Runs the contact list store through its file, the server's text and its operations in memory,
 * comparing the contacts as rows. The fixture redirects the settings folder to a temporary one
 * with a profile "test", so Read and Write, which take a profile name, work on a file there, and
 * it records user alerts. Tables of cases feed the same lines to the file reader and to Set, whose
 * results differ in places. Further tests cover damaged and unreadable files, which are set aside
 * before a write, then number limits, lookup, presence, removal, import, export and locking.
 */
#include "model/Person.h"
#include "model/Userlist.h"
#include "model/UserAlert.h"

#include "model/DamagedFile.h"

#include "ContactRows.h"
#include "PermissionsChild.h"
#include "SettingsFolder.h"

#include <gtest/gtest.h>

#include <Autolock.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <random>
#include <string>
#include <vector>

namespace {

// Must stand before kLineCases, which copies it: objects of one source file are initialized from
// top to bottom.
const std::string kLongName(3000, 'x');

// A line of the file and of the server's text, and what each gives.
struct LineCase {
	const char* name;
	std::string text;
	std::vector<ContactRow> fromFile;
	// Differs from fromFile in three cases: an empty number gives a contact with number 0, fields
	// after the email stay part of it, and Windows-1250 text becomes UTF-8.
	std::vector<ContactRow> fromServer;
	// Lines with text that give no contact: the file was not read whole.
	bool damagedFile = false;
};

void PrintTo(const LineCase& test, std::ostream* stream)
{
	*stream << test.name;
}

// A row lists number, name, surname, nick, display, mobile and email. "a;b;c;d;e;f;123" has the
// number in its seventh field, and the sixth, "f", is dropped. A number field "x" gives a contact
// with number 0, while an empty one gives no contact from a file. Lines of nothing but white space
// are skipped without counting as damage, but ";;;;;" counts, since it has text and no number
// field.
const LineCase kLineCases[] = {
	{"FiveNames", "a;b;c;d;e;f;123",
		{{123, "a", "b", "c", "d", "e", ""}},
		{{123, "a", "b", "c", "d", "e", ""}}},
	{"EmptyNumber", "a;b;c;d;e;f;;m",
		{},
		{{0, "a", "b", "c", "d", "e", "m"}}, true},
	{"FieldsAfterEmail", "a;b;c;d;e;f;7;m;x;y",
		{{7, "a", "b", "c", "d", "e", "m"}},
		{{7, "a", "b", "c", "d", "e", "m;x;y"}}},
	{"EmptyEmailField", "a;b;c;d;e;f;5;",
		{{5, "a", "b", "c", "d", "e", ""}},
		{{5, "a", "b", "c", "d", "e", ""}}},
	{"Comments", "#a;b;c;d;e;f;1\n//a;b;c;d;e;f;2\n/a;b;c;d;e;f;3\n",
		{{3, "/a", "b", "c", "d", "e", ""}},
		{{3, "/a", "b", "c", "d", "e", ""}}},
	{"TooFewFieldsAndEmptyLines", "a;b;c;d;e;f\n\n\r\n;;;;;\n",
		{},
		{}, true},
	{"BlankLines", "\n  \r\n\t\na;;;;;;1\n",
		{{1, "a", "", "", "", "", ""}},
		{{1, "a", "", "", "", "", ""}}},
	{"CrLf", "a;;;;;;1\r\nb;;;;;;2\r\n",
		{{1, "a", "", "", "", "", ""}, {2, "b", "", "", "", "", ""}},
		{{1, "a", "", "", "", "", ""}, {2, "b", "", "", "", "", ""}}},
	{"Lf", "a;;;;;;1\nb;;;;;;2\n",
		{{1, "a", "", "", "", "", ""}, {2, "b", "", "", "", "", ""}},
		{{1, "a", "", "", "", "", ""}, {2, "b", "", "", "", "", ""}}},
	{"NoFinalLineFeed", "a;;;;;;1\nb;;;;;;2",
		{{1, "a", "", "", "", "", ""}, {2, "b", "", "", "", "", ""}},
		{{1, "a", "", "", "", "", ""}, {2, "b", "", "", "", "", ""}}},
	{"LineOver1024Bytes", kLongName + ";;;;;;9;" + kLongName + "\r\n",
		{{9, kLongName, "", "", "", "", kLongName}},
		{{9, kLongName, "", "", "", "", kLongName}}},
	{"NumbersAsAtoiReadsThem", ";;;;;; 42abc\n;;;;;;x\n;;;;;;-1\n;;;;;;+7\n",
		{{42, "", "", "", "", "", ""}, {0, "", "", "", "", "", ""},
			{4294967295u, "", "", "", "", "", ""}, {7, "", "", "", "", "", ""}},
		{{42, "", "", "", "", "", ""}, {0, "", "", "", "", "", ""},
			{4294967295u, "", "", "", "", "", ""}, {7, "", "", "", "", "", ""}}},
	{"DuplicatesKept", "a;;;;;;1\na;;;;;;1\n",
		{{1, "a", "", "", "", "", ""}, {1, "a", "", "", "", "", ""}},
		{{1, "a", "", "", "", "", ""}, {1, "a", "", "", "", "", ""}}},
	{"Utf8Kept", "Zażółć;gęślą;jaźń;Ja;+48 600;;11;z@example.pl\n",
		{{11, "Zażółć", "gęślą", "jaźń", "Ja", "+48 600", "z@example.pl"}},
		{{11, "Zażółć", "gęślą", "jaźń", "Ja", "+48 600", "z@example.pl"}}},
	// The GG 7 list on the server is Windows-1250; the file keeps its bytes.
	{"Windows1250", "Za\xBF\xF3\xB3\xE6;\x9A\x9D\x9E;\x84x\x94;;;;12\n",
		{{12, "Za\xBF\xF3\xB3\xE6", "\x9A\x9D\x9E", "\x84x\x94", "", "", ""}},
		{{12, "Zażółć", "šťž", "„x”", "", "", ""}}},
};

// gtest builds a new fixture for each test, so each starts with a fresh settings folder without a
// contact file.
class UserlistTest : public testing::Test {
protected:
	void SetUp() override
	{
		// ASSERT ends SetUp here if the folder could not be made, and gtest then skips the test
		// body.
		ASSERT_TRUE(fSettings.IsValid());
		ASSERT_TRUE(fSettings.MakeProfileFolder("test"));
		SetUserAlertFunction(&_RecordAlert);
		// The vector is static and outlives the fixture, so alerts of an earlier test must be
		// dropped.
		sAlerts.clear();
	}

	void TearDown() override { SetUserAlertFunction(nullptr); }

	bool WriteUserlistFile(const std::string& contents)
	{
		return WriteWholeFile(fSettings.File("test", "Userlist"), contents);
	}

	std::string UserlistFile() const { return ReadWholeFile(fSettings.File("test", "Userlist")); }

	// Static because SetUserAlertFunction takes a plain function pointer; that is also why the
	// alerts are kept in a static member.
	static void _RecordAlert(const char* title, const char* text, const char* button)
	{
		sAlerts.push_back({title, text, button});
	}

	struct Alert {
		std::string title;
		std::string text;
		std::string button;
	};
	static inline std::vector<Alert> sAlerts;

	SettingsFolder fSettings;
	// Read and Write take the name of the profile, not a path; "test" matches the folder made in
	// SetUp.
	BString fName{"test"};
};

// Uses WithParamInterface because UserlistTest already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class UserlistLineTest : public UserlistTest, public testing::WithParamInterface<LineCase> {};

TEST_P(UserlistLineTest, Read_FileLines)
{
	const LineCase& test = GetParam();
	ASSERT_TRUE(WriteUserlistFile(test.text));
	Userlist userlist;
	// Read returns 0 for a damaged file too, as long as it could be read. LastReadState tells the
	// two outcomes apart.
	ASSERT_EQ(userlist.Read(&fName), 0);
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_EQ(RowsOf(userlist), test.fromFile);
	EXPECT_EQ(userlist.LastReadState(),
		test.damagedFile ? Userlist::kFileDamaged : Userlist::kFileWhole);
	// Contacts fresh from a file have status 1, the value that ClearStatus also puts back.
	for (int32 i = 0; i < userlist.GetList()->CountItems(); i++)
		EXPECT_EQ(static_cast<Person*>(userlist.GetList()->ItemAt(i))->GetStatus(), 1);
}

TEST_P(UserlistLineTest, Set_ServerText)
{
	const LineCase& test = GetParam();
	Userlist userlist;
	// This entry must be gone afterwards, because Set replaces the list where Read appends to it.
	userlist.Add(999, "old", "", "", "", "", "");
	testing::internal::CaptureStderr();
	userlist.Set(test.text.c_str());
	std::string trace = testing::internal::GetCapturedStderr();
	// The comparison is exact, so Set may not report skipped lines on stderr either.
	EXPECT_EQ(trace, "Userlist::Set()\n");
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_EQ(RowsOf(userlist), test.fromServer);
	for (int32 i = 0; i < userlist.GetList()->CountItems(); i++)
		EXPECT_EQ(static_cast<Person*>(userlist.GetList()->ItemAt(i))->GetStatus(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, UserlistLineTest, testing::ValuesIn(kLineCases),
	[](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST_F(UserlistTest, Read_EmptyFileGivesAnEmptyValidList)
{
	// An empty file is a list without contacts and not a failure, unlike a missing file, for which
	// Read returns -1.
	ASSERT_TRUE(WriteUserlistFile(""));
	Userlist userlist;
	EXPECT_EQ(userlist.Read(&fName), 0);
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_EQ(userlist.GetList()->CountItems(), 0);
}

TEST_F(UserlistTest, Read_MissingFileChangesNothing)
{
	Userlist userlist;
	EXPECT_EQ(userlist.Read(&fName), -1);
	EXPECT_FALSE(userlist.IsValid());
	EXPECT_EQ(userlist.LastReadState(), Userlist::kFileMissing);

	// A list that was already filled and valid must come through a failed Read with both its
	// contact and its mark.
	userlist.Add(1, "kept", "", "", "", "", "");
	userlist.SetValid(true);
	EXPECT_EQ(userlist.Read(&fName), -1);
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_EQ(userlist.GetList()->CountItems(), 1);

	// A folder, or a fifo, in the file's place cannot be read either.
	ASSERT_EQ(mkdir(fSettings.File("test", "Userlist").c_str(), 0700), 0);
	EXPECT_EQ(userlist.Read(&fName), -1);
	EXPECT_EQ(userlist.LastReadState(), Userlist::kFileUnreadable);
	ASSERT_EQ(rmdir(fSettings.File("test", "Userlist").c_str()), 0);
	// Opening a fifo for reading normally blocks until a writer appears, and none does here, so a
	// Read that simply opened the path would hang.
	ASSERT_EQ(mkfifo(fSettings.File("test", "Userlist").c_str(), 0600), 0);
	EXPECT_EQ(userlist.Read(&fName), -1);
	EXPECT_EQ(userlist.LastReadState(), Userlist::kFileUnreadable);
	EXPECT_EQ(userlist.GetList()->CountItems(), 1);
}

// Files that the reader cannot take whole. What can be read is taken, and
// the file itself is set aside, as it is, before anything is written in its
// place.
struct DamagedCase {
	const char* name;
	std::string bytes;
	std::vector<ContactRow> kept;
	// 0 is possible for a damaged file: stray NUL bytes are dropped from it without costing a
	// line.
	int32 lostLines;   // -1: some
};

void PrintTo(const DamagedCase& test, std::ostream* stream)
{
	*stream << test.name;
}

// A literal with the NUL bytes in it.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
	// The length is given because a string built from the pointer alone would end at the first
	// NUL. N counts the literal's closing NUL, hence N - 1.
	return std::string(text, N - 1);
}

std::string RandomBytes(size_t count)
{
	// The fixed seed gives the same bytes on each run, which the expectation of no contacts at all
	// relies on.
	std::mt19937 generator(20);
	std::string bytes(count, '\0');
	for (char& byte : bytes)
		byte = static_cast<char>(generator() & 0xff);
	return bytes;
}

// In "NulInAName" the NUL is taken out, so "Ja", NUL, "n" reads as "Jan" and no line is lost. In
// the last case two lines are lost: "not a contact" has no number field, and ";;;;;;" has an empty
// one.
const DamagedCase kDamagedCases[] = {
	{"RandomBytes", RandomBytes(4096), {}, -1},
	{"NulInAName", Bytes("Ja\0n;Kowalski;;Janek;;;123;jan@example.pl\r\nb;;;;;;6\r\n"),
		{{123, "Jan", "Kowalski", "", "Janek", "", "jan@example.pl"},
			{6, "b", "", "", "", "", ""}}, 0},
	{"ZeroFilledTail", "a;;;;;;1\r\n" + std::string(700, '\0'),
		{{1, "a", "", "", "", "", ""}}, 0},
	{"LinesThatAreNoContact", "a;;;;;;1\r\nnot a contact\r\n;;;;;;\r\nb;;;;;;2\r\n",
		{{1, "a", "", "", "", "", ""}, {2, "b", "", "", "", "", ""}}, 2},
};

// Today's local date as in the names of files set aside, for example "2024-03-09": ten characters
// and the closing NUL, which fit the 16 bytes.
std::string Today()
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char date[16];
	strftime(date, sizeof(date), "%Y-%m-%d", &local);
	return date;
}

class UserlistDamagedTest : public UserlistTest,
	public testing::WithParamInterface<DamagedCase> {};

TEST_P(UserlistDamagedTest, Read_TakesWhatItCanAndTheWriteKeepsTheFileAside)
{
	const DamagedCase& test = GetParam();
	ASSERT_TRUE(WriteUserlistFile(test.bytes));
	Userlist userlist;
	ASSERT_EQ(userlist.Read(&fName), 0);
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_EQ(userlist.LastReadState(), Userlist::kFileDamaged);
	EXPECT_EQ(RowsOf(userlist), test.kept);
	// For random bytes the exact number of lost lines is not spelled out, just that there are
	// some.
	if (test.lostLines >= 0)
		EXPECT_EQ(userlist.LastReadLostLines(), test.lostLines);
	else
		EXPECT_GT(userlist.LastReadLostLines(), 0);

	// The write (at quit) sets the old file aside whole, then writes.
	ASSERT_EQ(userlist.Write(&fName), 0);
	std::string keptAs = fSettings.File("test", ("Userlist.damaged-" + Today()).c_str());
	// Compared with the original bytes, so what the reader dropped, such as NULs and broken lines,
	// is still there in the kept file.
	EXPECT_EQ(ReadWholeFile(keptAs), test.bytes);
	Userlist again;
	ASSERT_EQ(again.Read(&fName), 0);
	EXPECT_EQ(again.LastReadState(), Userlist::kFileWhole);
	EXPECT_EQ(RowsOf(again), test.kept);
	// And nothing more is set aside once the file is whole.
	ASSERT_EQ(again.Write(&fName), 0);
	// "-2" is what a second file set aside on the same day would be called, so its absence shows
	// that the second Write moved nothing.
	EXPECT_FALSE(PathExists(keptAs + "-2"));
}

INSTANTIATE_TEST_SUITE_P(Files, UserlistDamagedTest, testing::ValuesIn(kDamagedCases),
	[](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

TEST_F(UserlistTest, SetAsideDamagedFile_NamesItByTheDateAndNeverReplacesAnother)
{
	std::string first = fSettings.File("test", ("Userlist.damaged-" + Today()).c_str());
	// Neither text has a number field, so both files count as damaged. The second round finds the
	// dated name taken and must use the one with "-2".
	for (const char* bytes : {"first damage\n", "second damage\n"}) {
		ASSERT_TRUE(WriteUserlistFile(bytes));
		Userlist userlist;
		ASSERT_EQ(userlist.Read(&fName), 0);
		BString keptAs;
		ASSERT_EQ(userlist.SetAsideDamagedFile(&keptAs), B_OK);
		EXPECT_FALSE(PathExists(fSettings.File("test", "Userlist")));
		// keptAs receives the file's leaf name without its folder. The first letter of the bytes
		// tells which round this is.
		EXPECT_EQ(std::string(keptAs.String()), LeafOf(bytes[0] == 'f' ? first.c_str()
			: (first + "-2").c_str()).String());
		// Once set aside, there is nothing more to set aside.
		ASSERT_EQ(userlist.SetAsideDamagedFile(&keptAs), B_OK);
		// The second call succeeds but empties keptAs, which is how a caller learns that nothing
		// was moved.
		EXPECT_TRUE(keptAs.IsEmpty());
	}
	EXPECT_EQ(ReadWholeFile(first), "first damage\n");
	EXPECT_EQ(ReadWholeFile(first + "-2"), "second damage\n");

	// A whole file stays where it is.
	ASSERT_TRUE(WriteUserlistFile("a;;;;;;1\r\n"));
	Userlist whole;
	ASSERT_EQ(whole.Read(&fName), 0);
	// Starts with text in it, so the check below shows that the call clears it and does not merely
	// leave it untouched.
	BString keptAs("x");
	EXPECT_EQ(whole.SetAsideDamagedFile(&keptAs), B_OK);
	EXPECT_TRUE(keptAs.IsEmpty());
	EXPECT_EQ(UserlistFile(), "a;;;;;;1\r\n");
}

// What stands in the file's place but cannot be read is never replaced: a
// folder, and a file its user may not read (50 contacts).
TEST_F(UserlistTest, UnreadableFile_IsSetAsideBeforeTheWrite)
{
	std::string path = fSettings.File("test", "Userlist");
	std::string keptAs = path + ".damaged-" + Today();
	ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
	// A file inside the folder shows later that the folder was moved with its contents and not
	// emptied or replaced.
	ASSERT_TRUE(WriteWholeFile(path + "/inside", "kept"));
	Userlist userlist;
	EXPECT_EQ(userlist.Read(&fName), -1);
	EXPECT_EQ(userlist.LastReadState(), Userlist::kFileUnreadable);
	// Gives Write something to store, so the new file can be told from an empty one.
	userlist.Add(7, "new", "", "", "", "", "");
	ASSERT_EQ(userlist.Write(&fName), 0);
	EXPECT_EQ(ReadWholeFile(keptAs + "/inside"), "kept");
	EXPECT_EQ(UserlistFile(), "new;;;;;;7;\r\n");
}

TEST_F(UserlistTest, FileWithoutReadPermission_IsSetAsideBeforeTheWrite)
{
	using namespace permissions_child;
	std::string contacts;
	for (int uin = 1; uin <= 50; uin++)
		contacts += "c;;;;;;" + std::to_string(uin) + ";\r\n";
	std::string path = fSettings.File("test", "Userlist");
	ASSERT_TRUE(WriteUserlistFile(contacts));
	// Its owner may not read it.
	ASSERT_EQ(chmod(path.c_str(), 0), 0);
	// The mode bits do not stop a process running as root, so the steps that depend on them go
	// through this helper. The lambda returns a different number for each step that fails, and 0
	// when all went well.
	int result = RunWherePermissionsHold([this] {
		Userlist userlist;
		if (userlist.Read(&fName) != -1)
			return 1;
		if (userlist.LastReadState() != Userlist::kFileUnreadable
			|| userlist.LastReadError() != B_PERMISSION_DENIED)
			return 2;
		// The list starts empty; what is written at quit goes beside it.
		return userlist.Write(&fName) == 0 ? 0 : 3;
	});
	ASSERT_EQ(result, 0);
	std::string keptAs = path + ".damaged-" + Today();
	// The file was set aside with its mode of 0, so it has to be made readable before its contents
	// can be compared.
	ASSERT_EQ(chmod(keptAs.c_str(), 0600), 0);
	EXPECT_EQ(ReadWholeFile(keptAs), contacts);
	// Nothing could be read and nothing was added, so the new file is empty; the 50 contacts exist
	// in the kept file alone.
	EXPECT_EQ(UserlistFile(), "");
}

// Where the damaged file cannot be set aside (a read-only folder), it is
// left alone and nothing is written.
TEST_F(UserlistTest, DamagedFileInAReadOnlyFolder_IsLeftAsItIs)
{
	using namespace permissions_child;
	const std::string bytes = "a;;;;;;1\r\nnot a contact\r\n";
	ASSERT_TRUE(WriteUserlistFile(bytes));
	// With 0500 the files inside can still be opened, so Read works, but no entry can be renamed
	// or created.
	ASSERT_EQ(chmod(fSettings.ProfileFolder("test").c_str(), 0500), 0);
	int result = RunWherePermissionsHold([this] {
		Userlist userlist;
		if (userlist.Read(&fName) != 0 || userlist.LastReadState() != Userlist::kFileDamaged)
			return 1;
		BString keptAs;
		if (userlist.SetAsideDamagedFile(&keptAs) != B_PERMISSION_DENIED)
			return 2;
		// Write returns -2 as for its other failures; the cause is found through LastWriteError.
		if (userlist.Write(&fName) != -2)
			return 3;
		return userlist.LastWriteError() == B_PERMISSION_DENIED ? 0 : 4;
	});
	// Write permission comes back before the checks, so the folder's contents can be removed
	// whatever their outcome.
	ASSERT_EQ(chmod(fSettings.ProfileFolder("test").c_str(), 0700), 0);
	EXPECT_EQ(result, 0);
	EXPECT_EQ(UserlistFile(), bytes);
	EXPECT_FALSE(PathExists(fSettings.File("test", "Userlist") + ".damaged-" + Today()));
}

TEST_F(UserlistTest, Read_AppendsToTheList)
{
	ASSERT_TRUE(WriteUserlistFile("a;;;;;;1\r\n"));
	Userlist userlist;
	userlist.Add(5, "first", "", "", "", "", "");
	ASSERT_EQ(userlist.Read(&fName), 0);
	// Reading the same file again adds its contact a second time, because Read looks for no
	// duplicates: the numbers end up as 5, 1, 1.
	ASSERT_EQ(userlist.Read(&fName), 0);
	std::vector<ContactRow> rows = RowsOf(userlist);
	ASSERT_EQ(rows.size(), 3u);
	EXPECT_EQ(rows[0].uin, 5u);
	EXPECT_EQ(rows[1].uin, 1u);
	EXPECT_EQ(rows[2].uin, 1u);
}

TEST_F(UserlistTest, NamesThatAreNoFolderName_AreNeverUsedAsPaths)
{
	// A bait: "", "." and "test/.." joined to the profiles folder would lead to this file, so a
	// Read that used them would succeed and a Write would change it.
	ASSERT_TRUE(WriteWholeFile(fSettings.Profiles() + "/Userlist", "a;;;;;;1\n"));
	for (const char* bad : {"", ".", "..", "../test", "test/..", "a/b", "/tmp"}) {
		BString name(bad);
		Userlist userlist;
		userlist.Add(1, "x", "", "", "", "", "");
		EXPECT_EQ(userlist.Read(&name), -1) << bad;
		EXPECT_EQ(userlist.Write(&name), -2) << bad;
	}
	EXPECT_EQ(ReadWholeFile(fSettings.Profiles() + "/Userlist"), "a;;;;;;1\n");
	// This is where a Write with the name ".." would have put its file.
	EXPECT_FALSE(PathExists(fSettings.Root() + "/OwlTalk/Userlist"));
	Userlist userlist;
	EXPECT_EQ(userlist.Read(nullptr), -1);
	EXPECT_EQ(userlist.Write(nullptr), -2);
}

TEST_F(UserlistTest, Write_FileFormat)
{
	Userlist userlist;
	userlist.Add(123, "", "", "", "D", "", "");
	// Numbers above 2147483647 are written as signed 32-bit values: 4294967295 - 4294967296 = -1.
	userlist.Add(4294967295u, "Jan", "Kowalski", "jk", "Janek", "600100200", "jan@example.pl");
	ASSERT_EQ(userlist.Write(&fName), 0);
	EXPECT_EQ(UserlistFile(),
		";;;D;;;123;\r\n"
		"Jan;Kowalski;jk;Janek;600100200;;-1;jan@example.pl\r\n");
	// The contacts are private data, so the file may be read and written by its owner alone.
	EXPECT_EQ(PermissionsOf(fSettings.File("test", "Userlist")), 0600u);

	char* dump = userlist.Dump();
	ASSERT_NE(dump, nullptr);
	EXPECT_EQ(std::string(dump), UserlistFile());
	// The text from Dump belongs to the caller and is released with free, not delete.
	free(dump);

	Userlist empty;
	// Writing an empty list replaces the two contacts stored before with an empty file; the old
	// contents do not linger.
	ASSERT_EQ(empty.Write(&fName), 0);
	EXPECT_EQ(UserlistFile(), "");
}

TEST_F(UserlistTest, WriteThenRead_KeepsContactsAndOrder)
{
	Userlist written;
	written.Add(300, "Zofia", "Nowak", "zosia", "Zosia", "+48 501", "z@example.pl");
	// A line with an empty number gives no contact when read from a file, so this entry survives
	// only if its 0 is written out.
	written.Add(0, "", "", "", "Bez numeru", "", "");
	written.Add(100, "a", "b", "c", "d", "e", "");
	// Goes through the file as 3000000000 - 4294967296 = -1294967296 and must come back unsigned.
	written.Add(3000000000u, "", "", "", "Duży", "", "big@example.pl");
	written.Add(100, "again", "", "", "", "", "");
	ASSERT_EQ(written.Write(&fName), 0);

	Userlist read;
	ASSERT_EQ(read.Read(&fName), 0);
	EXPECT_EQ(RowsOf(read), RowsOf(written));
}

// The file has no escape: a separator or a line break inside a text field
// would shift the fields or split the line, and the contact would not read
// back. Each such character is written as a space.
TEST_F(UserlistTest, WriteThenRead_KeepsContactsWhoseTextHoldsSeparatorsOrLineBreaks)
{
	Userlist written;
	// Covers all six text fields. The email needs the replacement too, although it comes last,
	// since the file reader ends it at the next separator.
	written.Add(500, "Jan;Maria", "Nowak\r\nKowalska", "ni\rck", "Ja;n\nek", "600;100",
		"jan;\nnowak@example.pl");
	written.Add(501, "", "", "", "after", "", "");
	ASSERT_EQ(written.Write(&fName), 0);
	// Characters are replaced one for one, so "\r\n" in the surname and ";\n" in the email become
	// two spaces, not one.
	EXPECT_EQ(UserlistFile(),
		"Jan Maria;Nowak  Kowalska;ni ck;Ja n ek;600 100;;500;jan  nowak@example.pl\r\n"
		";;;after;;;501;\r\n");
	char* dump = written.Dump();
	ASSERT_NE(dump, nullptr);
	EXPECT_EQ(std::string(dump), UserlistFile());
	free(dump);

	Userlist read;
	ASSERT_EQ(read.Read(&fName), 0);
	const std::vector<ContactRow> expected = {
		{500, "Jan Maria", "Nowak  Kowalska", "ni ck", "Ja n ek", "600 100",
			"jan  nowak@example.pl"},
		{501, "", "", "", "after", "", ""}};
	EXPECT_EQ(RowsOf(read), expected);
	// The records in memory keep what they held.
	EXPECT_STREQ(static_cast<Person*>(written.GetList()->ItemAt(0))->GetDisplay(), "Ja;n\nek");
}

// A line that starts with "#" or "//" is a comment to the reader, so a
// first name that starts so is written after a space.
TEST_F(UserlistTest, WriteThenRead_KeepsContactsWhoseNameLooksLikeAComment)
{
	Userlist written;
	written.Add(600, "#1", "", "", "Hash", "", "");
	written.Add(601, "//x", "", "", "Slashes", "", "");
	// A single slash does not start a comment, so this name must be written without a space in
	// front.
	written.Add(602, "/x", "", "", "One slash", "", "");
	ASSERT_EQ(written.Write(&fName), 0);
	EXPECT_EQ(UserlistFile(),
		" #1;;;Hash;;;600;\r\n"
		" //x;;;Slashes;;;601;\r\n"
		"/x;;;One slash;;;602;\r\n");
	Userlist read;
	ASSERT_EQ(read.Read(&fName), 0);
	// The added space is read back as part of the name. It does not pile up, since " #1" no longer
	// starts with a comment mark.
	const std::vector<ContactRow> expected = {
		{600, " #1", "", "", "Hash", "", ""},
		{601, " //x", "", "", "Slashes", "", ""},
		{602, "/x", "", "", "One slash", "", ""}};
	EXPECT_EQ(RowsOf(read), expected);
}

// Numbers of the file and of the server's text: what atoi accepts within
// 32 bits (negative ones as the file writes numbers above 2147483647);
// anything beyond is no number at all and gives 0, never another contact.
struct NumberCase {
	const char* text;
	uint32 uin;
};

// Cutting to 32 bits would turn "4294967297" and "-4294967295" both into 1, the number of a
// different contact, so they give 0. Negative values are taken down to -2147483648, which stands
// for 2147483648; one less is out of range.
const NumberCase kNumberCases[] = {
	{"4294967295", 4294967295u},
	{"4294967296", 0},
	{"4294967297", 0},
	{"99999999999999999999", 0},
	{"-1", 4294967295u},
	{"-2147483648", 2147483648u},
	{"-2147483649", 0},
	{"-4294967295", 0},
	{"  +3000000000", 3000000000u},
	{"4294967297abc", 0},
	{"0", 0},
	{"-0", 0},
	{"-", 0},
	{"00000000000000000000000012", 12},
};

TEST_F(UserlistTest, Numbers_OutOfRangeGiveZero)
{
	std::string text;
	std::vector<ContactRow> expected;
	for (const NumberCase& number : kNumberCases) {
		// The number's text is also put into the display field, so a failing row shows which case
		// it came from.
		text += std::string(";;;") + number.text + ";;;" + number.text + "\n";
		// An unusable number costs the contact its number but not its place: the row is still
		// expected, with 0.
		expected.push_back({number.uin, "", "", "", number.text, "", ""});
	}
	ASSERT_TRUE(WriteUserlistFile(text));
	Userlist fromFile;
	ASSERT_EQ(fromFile.Read(&fName), 0);
	EXPECT_EQ(RowsOf(fromFile), expected);

	Userlist fromServer;
	testing::internal::CaptureStderr();
	fromServer.Set(text.c_str());
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(RowsOf(fromServer), expected);
}

TEST_F(UserlistTest, Write_WithoutTheProfileFolderFails)
{
	Userlist userlist;
	userlist.Add(2, "new", "", "", "", "", "");
	BString missing("no-such-profile");
	EXPECT_EQ(userlist.Write(&missing), -2);
	// Write does not make the profile folder; creating it is left to the caller.
	EXPECT_FALSE(PathExists(fSettings.ProfileFolder("no-such-profile")));
}

TEST_F(UserlistTest, Write_DoesNotFollowALinkedProfileFolder)
{
	TemporaryFolder elsewhere;
	ASSERT_EQ(symlink(elsewhere.Path().c_str(), fSettings.ProfileFolder("linked").c_str()), 0);
	BString linked("linked");
	Userlist userlist;
	userlist.Add(1, "x", "", "", "", "", "");
	EXPECT_EQ(userlist.Write(&linked), -2);
	EXPECT_FALSE(PathExists(elsewhere / "Userlist"));
	// With a readable file behind the link, the Read below can fail only because of the link and
	// not for want of a file.
	ASSERT_TRUE(WriteWholeFile(elsewhere / "Userlist", "a;;;;;;1\n"));
	EXPECT_EQ(userlist.Read(&linked), -1);
}

TEST_F(UserlistTest, Find_FirstMatchAndNeverZero)
{
	Userlist userlist;
	userlist.Add(0, "zero", "", "", "", "", "");
	userlist.Add(7, "first seven", "", "", "", "", "");
	userlist.Add(7, "second seven", "", "", "", "", "");
	// 0 means that a contact has no number, so Find does not return the entry that holds it.
	EXPECT_EQ(userlist.Find(0), nullptr);
	ASSERT_NE(userlist.Find(7), nullptr);
	EXPECT_STREQ(userlist.Find(7)->GetName(), "first seven");
	EXPECT_EQ(userlist.Find(8), nullptr);
}

TEST_F(UserlistTest, Find_StaysInStepWithEveryChangeOfTheList)
{
	Userlist userlist;
	userlist.Add(7, "first seven", "", "", "", "", "");
	userlist.Add(7, "second seven", "", "", "", "", "");
	userlist.Add(9, "nine", "", "", "", "", "");

	// Removing the first of two with one number finds the second.
	Person* first = userlist.Find(7);
	// Find works through an index, which has to fall back to the second contact with number 7 once
	// the first is removed.
	userlist.Remove(first);
	ASSERT_NE(userlist.Find(7), nullptr);
	EXPECT_STREQ(userlist.Find(7)->GetName(), "second seven");
	userlist.Remove(userlist.Find(7));
	EXPECT_EQ(userlist.Find(7), nullptr);
	EXPECT_NE(userlist.Find(9), nullptr);

	// Set and Clear replace what Find knows.
	userlist.Set("a;;;A;;;11\nb;;;B;;;12\n");
	EXPECT_EQ(userlist.Find(9), nullptr);
	ASSERT_NE(userlist.Find(12), nullptr);
	// After Set the old number 9 is unknown and both lookups come from the new text.
	EXPECT_STREQ(userlist.Find(12)->GetDisplay(), "B");
	userlist.Clear();
	EXPECT_EQ(userlist.Find(11), nullptr);

	// Read appends to the index as it appends to the list.
	ASSERT_TRUE(WriteUserlistFile("c;;;C;;;21\r\n"));
	ASSERT_EQ(userlist.Read(&fName), 0);
	ASSERT_NE(userlist.Find(21), nullptr);

	// A list changed through GetList() or a record whose number changed is
	// noticed; Reindex() covers whatever else.
	Person* extra = new Person;
	extra->SetUIN(31);
	// Adds behind the store's back, without Add, so the index is not told of the new record.
	userlist.GetList()->AddItem(extra);
	EXPECT_EQ(userlist.Find(31), extra);
	// The index still has this record under 31, but Find must not return a record whose number no
	// longer matches. The new number is looked up after Reindex.
	extra->SetUIN(32);
	EXPECT_EQ(userlist.Find(31), nullptr);
	userlist.Reindex();
	EXPECT_EQ(userlist.Find(32), extra);
}

TEST_F(UserlistTest, FindMobile_IgnoresAsciiCaseOnly)
{
	Userlist userlist;
	userlist.Add(1, "one", "", "", "", "+48ABC", "");
	userlist.Add(2, "two", "", "", "", "ŁÓDŹ", "");
	ASSERT_NE(userlist.FindMobile("+48abc"), nullptr);
	EXPECT_EQ(userlist.FindMobile("+48abc")->GetUIN(), 1u);
	// The whole number has to match; a leading part of it is not enough.
	EXPECT_EQ(userlist.FindMobile("+48ab"), nullptr);
	// Non-ASCII letters are compared byte for byte, so the lower-case form does not match while
	// the identical spelling below does.
	EXPECT_EQ(userlist.FindMobile("łódź"), nullptr);
	EXPECT_EQ(userlist.FindMobile("ŁÓDŹ")->GetUIN(), 2u);
	EXPECT_EQ(userlist.FindMobile(nullptr), nullptr);
}

TEST_F(UserlistTest, ClearStatus_ResetsPresenceOfTheMatchingEntry)
{
	Userlist userlist;
	userlist.Add(1, "first", "", "", "", "", "");
	userlist.Add(2, "second", "", "", "", "", "");
	in_addr address;
	address.s_addr = 0x0100007f;
	// Gives all the presence fields a value other than the reset one, so that isReset fails if
	// ClearStatus leaves out a single field.
	for (int32 i = 0; i < 2; i++) {
		Person* contact = static_cast<Person*>(userlist.GetList()->ItemAt(i));
		contact->SetStatus(4);
		contact->SetIP(address);
		contact->SetLastIP(address);
		contact->SetPort(1550);
		contact->SetLastPort(1551);
		contact->SetDescription("busy");
		contact->SetLastDescription("away");
	}
	auto isReset = [](Person* contact) {
		return contact->GetStatus() == 1 && contact->GetIP().s_addr == 0
			&& contact->GetLastIP().s_addr == 0 && contact->GetPort() == 0
			&& contact->GetLastPort() == 0 && contact->GetDescription()[0] == '\0'
			&& contact->GetLastDescription()[0] == '\0';
	};
	Person* first = static_cast<Person*>(userlist.GetList()->ItemAt(0));
	Person* second = static_cast<Person*>(userlist.GetList()->ItemAt(1));

	// A separate record, not one from the list: ClearStatus finds the entry by its number and not
	// by its address.
	Person probe;
	probe.SetUIN(2);
	userlist.ClearStatus(&probe);
	EXPECT_TRUE(isReset(second));
	EXPECT_FALSE(isReset(first));

	// A contact without a number stands for the first entry.
	probe.SetUIN(0);
	userlist.ClearStatus(&probe);
	EXPECT_TRUE(isReset(first));

	// An unknown number, a null pointer and an empty list have nothing to reset; these calls
	// simply have to return.
	probe.SetUIN(99);
	userlist.ClearStatus(&probe);
	userlist.ClearStatus(nullptr);
	Userlist empty;
	empty.ClearStatus(&probe);
}

TEST_F(UserlistTest, RemoveAndClear_TakeEntriesOutWithoutDestroyingThem)
{
	Userlist userlist;
	userlist.Add(1, "a", "", "", "", "", "");
	userlist.Add(2, "b", "", "", "", "", "");
	userlist.Add(2, "c", "", "", "", "", "");
	// Find gives the first of the two contacts with number 2, which is the one that Remove takes
	// out below, leaving "c".
	Person* b = userlist.Find(2);
	Person probe;
	probe.SetUIN(2);
	userlist.Remove(&probe);
	// Still readable: views may hold it until they rebuild.
	EXPECT_STREQ(b->GetName(), "b");
	EXPECT_EQ(RowsOf(userlist), (std::vector<ContactRow>{
		{1, "a", "", "", "", "", ""}, {2, "c", "", "", "", "", ""}}));

	Person* a = userlist.Find(1);
	userlist.Clear();
	EXPECT_EQ(userlist.GetList()->CountItems(), 0);
	EXPECT_STREQ(a->GetName(), "a");
	// Clearing an empty list and removing null must do nothing.
	userlist.Clear();
	userlist.Remove(nullptr);
}

TEST_F(UserlistTest, Set_ReplacesTheListAndKeepsGgGetLineRules)
{
	Userlist userlist;
	userlist.Add(1, "old", "", "", "", "", "");
	// "\r" alone on a line keeps its carriage return (one field, skipped);
	// a carriage return is removed only before a line feed.
	userlist.Set("a;;;;;;1\r\r\nb;;;;;;2\r");
	// Of "1\r\r\n" one carriage return goes with the line feed and the other stays in the number
	// field, where reading stops after the digit. The same holds for "2\r", which has no line
	// feed.
	std::vector<ContactRow> rows = RowsOf(userlist);
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_EQ(rows[0].uin, 1u);
	EXPECT_EQ(rows[1].uin, 2u);
	EXPECT_EQ(rows[0].name, "a");

	userlist.Set("");
	EXPECT_EQ(userlist.GetList()->CountItems(), 0);
	// An empty answer is still an answer, so the list is valid with no contacts in it.
	EXPECT_TRUE(userlist.IsValid());
	userlist.Set(nullptr);
	EXPECT_EQ(userlist.GetList()->CountItems(), 0);
}

TEST_F(UserlistTest, Import_FailedRequestAlertsAndKeepsTheList)
{
	Userlist userlist;
	userlist.Add(1, "a", "", "", "", "", "");
	userlist.SetValid(true);
	// Without a session the request fails at once with EFAULT, whose text the alert must carry.
	userlist.Import(nullptr, userlist.GetList());
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_FALSE(userlist.IsImportPending());
	EXPECT_EQ(userlist.GetList()->CountItems(), 1);
	ASSERT_EQ(sAlerts.size(), 1u);
	EXPECT_EQ(sAlerts[0].title, "Lista");
	EXPECT_EQ(sAlerts[0].text, std::string("Błąd pobierania listy kontaktów: ")
		+ strerror(EFAULT));
	EXPECT_EQ(sAlerts[0].button, "OK");
}

TEST_F(UserlistTest, Export_WithoutASessionSaysWhyNothingWentOut)
{
	Userlist userlist;
	userlist.Add(1, "a", "", "", "", "", "");
	// A failed export is told to the user in an alert, leaves no export pending and does not touch
	// the contacts.
	userlist.Export(nullptr, userlist.GetList());
	ASSERT_EQ(sAlerts.size(), 1u);
	EXPECT_EQ(sAlerts[0].title, "Export");
	EXPECT_EQ(sAlerts[0].text, std::string("The contact list could not be sent to the "
		"server: ") + strerror(EFAULT));
	EXPECT_FALSE(userlist.IsExportPending());
	EXPECT_EQ(sAlerts[0].button, "OK");
	EXPECT_EQ(userlist.GetList()->CountItems(), 1);
}

TEST_F(UserlistTest, ContactListLock_KeepsOtherThreadsOutWhileHeld)
{
	Userlist userlist;
	// Declared outside the block on purpose: the future from std::async waits for its thread when
	// destroyed. Declared after the lock, it would be destroyed first if an assertion left the
	// block, and would wait for a thread that waits for the lock.
	std::future<void> adder;
	{
		BAutolock lock(&userlist);
		ASSERT_TRUE(lock.IsLocked());
		EXPECT_TRUE(userlist.IsLocked());
		// The store's own operations take the same (recursive) lock.
		userlist.Add(1, "mine", "", "", "", "", "");
		adder = std::async(std::launch::async, [&userlist] {
			userlist.Add(2, "theirs", "", "", "", "", "");
		});
		// A timeout is the wanted result: the other thread is still stuck in Add after 50 ms, so
		// its contact is not in the list yet.
		EXPECT_EQ(adder.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
		EXPECT_EQ(userlist.GetList()->CountItems(), 1);
	}
	// The lock was released at the end of the block. The ten seconds are an upper limit, and the
	// wait ends as soon as the thread is done.
	ASSERT_EQ(adder.wait_for(std::chrono::seconds(10)), std::future_status::ready);
	EXPECT_EQ(userlist.GetList()->CountItems(), 2);
}

}  // namespace

namespace {

// A contact-list file as the earlier OwlTalk wrote it: UTF-8 names typed in
// the editor, and the bytes of a server list imported as they came (here
// Windows-1250). It reads the same and is written back byte for byte.
TEST_F(UserlistTest, OldFile_ReadsTheSameAndIsWrittenBackUnchanged)
{
	// One file mixes both encodings, so converting it as a whole would spoil one of the first two
	// lines. The -1 in the third line reads as 4294967295 and is written as -1 again.
	const std::string old =
		"Zażółć;Gęślą;jaźń;Ja „cytat”;+48 600;;11;z@example.pl\r\n"
		"P\xF8\xEDli\x9A;\x9Elu\x9Dou\xE8k\xFD;;K\xF9\xF2;;;12;\r\n"
		";;;Ewa;;;-1;\r\n";
	ASSERT_TRUE(WriteUserlistFile(old));
	Userlist userlist;
	ASSERT_EQ(userlist.Read(&fName), 0);
	EXPECT_EQ(RowsOf(userlist), (std::vector<ContactRow>{
		{11, "Zażółć", "Gęślą", "jaźń", "Ja „cytat”", "+48 600", "z@example.pl"},
		{12, "P\xF8\xEDli\x9A", "\x9Elu\x9Dou\xE8k\xFD", "", "K\xF9\xF2", "", ""},
		{4294967295u, "", "", "", "Ewa", "", ""}}));
	ASSERT_EQ(userlist.Write(&fName), 0);
	// Equality of the bytes also covers the line ends and the separator after the number where the
	// email is empty.
	EXPECT_EQ(UserlistFile(), old);
}

}  // namespace
