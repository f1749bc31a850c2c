/*
 * Checks how a Profile keeps its settings and contacts on disk: defaults, saving, loading, damaged
 * files, and names or folders that must be refused. Tests put files into a SettingsFolder, by
 * saving a Profile or by flattening a hand-made BMessage, then load them and look at the result.
 * The kTextFields table and ProfileValues serve to compare two profiles; contacts are compared
 * apart from them, as rows or counts. Load finds its folder by the name passed in, Save by the
 * profile name held in the object, so a test that loads and then saves in place needs the two to
 * be equal.
 */
#include "model/Person.h"
#include "model/Profile.h"

#include "ContactRows.h"
#include "PermissionsChild.h"
#include "SettingsFolder.h"

#include <Directory.h>
#include <File.h>
#include <DataIO.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <string>
#include <vector>

namespace {

using TextGetter = const char* (Profile::*)() const;
using TextSetter = void (Profile::*)(const char*);

// Pairs a setter with its getter as member pointers, so one loop can run the same check over many
// text properties, as in (profile.*field.getter)().
struct TextField {
	// Labels a failure, and lets the defaults test pick out "ProfileName", whose default is not
	// empty.
	const char* name;
	TextSetter setter;
	TextGetter getter;
};

// The order here is the order of ProfileValues::texts. A text property left out of this table
// escapes the tests for defaults, null and the round trip.
const TextField kTextFields[] = {
	{"Name", &Profile::SetName, &Profile::GetName},
	{"Mobile", &Profile::SetMobile, &Profile::GetMobile},
	{"Email", &Profile::SetEmail, &Profile::GetEmail},
	{"Description", &Profile::SetDescription, &Profile::GetDescription},
	{"Password", &Profile::SetPassword, &Profile::GetPassword},
	{"Surname", &Profile::SetSurname, &Profile::GetSurname},
	{"Nick", &Profile::SetNick, &Profile::GetNick},
	{"ProfileName", &Profile::SetProfileName, &Profile::GetProfileName},
	{"ProfilePassword", &Profile::SetProfilePassword, &Profile::GetProfilePassword},
};

// Everything a profile stores, for comparing two of them.
struct ProfileValues {
	// One entry for each row of kTextFields, in that order, so two lists can be compared position
	// by position.
	std::vector<std::string> texts;
	BRect rect;
	uint32 uin;
	int32 autoStatus;
	bool needImport;
	bool rememberPassword;
	std::string serverHost;
	int32 serverPort;
	int32 tlsMode;
	int32 protocol;
	bool notifyWhenBusy;
	bool hideNotificationText;
	bool showOffline;

	// A value added to the struct has to be added here and in ValuesOf too; otherwise a difference
	// in it goes unnoticed by the round-trip tests.
	bool operator==(const ProfileValues& other) const
	{
		return texts == other.texts && rect == other.rect && uin == other.uin
			&& autoStatus == other.autoStatus && needImport == other.needImport
			&& rememberPassword == other.rememberPassword && serverHost == other.serverHost
			&& serverPort == other.serverPort && tlsMode == other.tlsMode
			&& protocol == other.protocol && notifyWhenBusy == other.notifyWhenBusy
			&& hideNotificationText == other.hideNotificationText
			&& showOffline == other.showOffline;
	}
};

// The texts are copied into strings, so the result is a snapshot: the lookup tests take one before
// Load and compare it with the profile afterwards.
ProfileValues ValuesOf(const Profile& profile)
{
	ProfileValues values;
	for (const TextField& field : kTextFields)
		values.texts.push_back((profile.*field.getter)());
	values.rect = profile.GetRect();
	values.uin = profile.GetUIN();
	values.autoStatus = profile.GetAutoStatus();
	values.needImport = profile.GetNeedImport();
	values.rememberPassword = profile.GetRememberPassword();
	values.serverHost = profile.GetServerHost();
	values.serverPort = profile.GetServerPort();
	values.tlsMode = profile.GetTLSMode();
	values.protocol = profile.GetProtocol();
	values.notifyWhenBusy = profile.GetNotifyWhenBusy();
	values.hideNotificationText = profile.GetHideNotificationText();
	values.showOffline = profile.GetShowOffline();
	return values;
}

class ProfileTest : public testing::Test {
protected:
	// A fatal failure here makes gtest skip the test body, so no test runs against a settings
	// folder that could not be set up.
	void SetUp() override { ASSERT_TRUE(fSettings.IsValid()); }

	// A "Profile" file holding `message`, in the folder `name` (made here).
	bool WriteSettings(const std::string& name, const BMessage& message)
	{
		// The result is ignored because the folder may exist already: the missing-key test writes
		// "p" twice. If the folder is really absent, opening the file below fails and InitCheck
		// reports it. The erase flag matters for the second write, so that no tail of a longer old
		// message remains.
		mkdir(fSettings.ProfileFolder(name).c_str(), 0700);
		BFile file(fSettings.File(name, "Profile").c_str(),
			B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		return file.InitCheck() == B_OK && message.Flatten(&file) == B_OK;
	}

	// The message that a full save writes, every key present.
	static BMessage FullSettings()
	{
		// The flags, status, rectangle, TLS mode and protocol differ from the defaults on purpose,
		// for example iAutoStatus 3 against 2 and iShowOffline false against true. A loader that
		// ignored a stored value would otherwise pass unnoticed.
		BMessage settings(0);
		settings.AddRect("iRect", BRect(10, 20, 410, 620));
		settings.AddInt32("iUIN", 1234567);
		settings.AddString("iPassword", "secret");
		settings.AddBool("iRememberPassword", false);
		settings.AddInt32("iAutoStatus", 3);
		settings.AddString("iAutoDescription", "opis");
		settings.AddString("iName", "Jan");
		settings.AddString("iProfilePassword", "");
		settings.AddString("iSurname", "Kowalski");
		settings.AddString("iNick", "jk");
		// Load takes the contact list from the folder named here, not from the one it was asked
		// for, and a later Save goes there too. Tests that use another folder replace this value
		// or set the profile name after loading.
		settings.AddString("iProfileName", "jan");
		settings.AddString("iMobile", "600");
		settings.AddString("iEmail", "jan@example.pl");
		settings.AddBool("iNeedImport", false);
		settings.AddString("iServerHost", "gg.example.pl");
		settings.AddInt32("iServerPort", 8074);
		settings.AddInt32("iTLS", 2);
		settings.AddInt32("iProtocol", 8);
		settings.AddBool("iDescriptionUTF8", true);
		settings.AddBool("iNotifyWhenBusy", true);
		settings.AddBool("iNotifyHideText", true);
		settings.AddBool("iShowOffline", false);
		return settings;
	}

	// gtest builds a new fixture object for each test, so tests can reuse folder names such as "p"
	// and "jan".
	SettingsFolder fSettings;
};

// These are the values of a profile that was never loaded. They are not quite those of a file with
// missing keys: the description here is empty, while a file without iAutoDescription gives "()".
TEST_F(ProfileTest, NewProfile_HasTheDefaults)
{
	Profile profile;
	for (const TextField& field : kTextFields) {
		EXPECT_STREQ((profile.*field.getter)(),
			std::string(field.name) == "ProfileName" ? "Nowy" : "") << field.name;
	}
	EXPECT_EQ(profile.GetRect(), BRect(50, 50, 300, 350));
	EXPECT_EQ(profile.GetUIN(), 0u);
	EXPECT_EQ(profile.GetAutoStatus(), 2);
	EXPECT_TRUE(profile.GetNeedImport());
	EXPECT_TRUE(profile.GetRememberPassword());
	EXPECT_FALSE(profile.GetNotifyWhenBusy());
	EXPECT_FALSE(profile.GetHideNotificationText());
	EXPECT_TRUE(profile.GetShowOffline());
	// The list becomes valid by being loaded, as the round-trip test shows; a new one is empty and
	// not valid.
	EXPECT_FALSE(profile.GetUserlist()->IsValid());
	EXPECT_EQ(profile.GetUserlist()->GetList()->CountItems(), 0);
}

// Null means "no change" and the empty string means "clear", so a caller cannot use null to erase
// a field. Each row gets its own Profile, which keeps one setter from hiding the effect of
// another.
TEST_F(ProfileTest, TextSetters_NullKeepsTheField)
{
	for (const TextField& field : kTextFields) {
		Profile profile;
		(profile.*field.setter)("value");
		(profile.*field.setter)(nullptr);
		EXPECT_STREQ((profile.*field.getter)(), "value") << field.name;
		(profile.*field.setter)("");
		EXPECT_STREQ((profile.*field.getter)(), "") << field.name;
	}
}

TEST_F(ProfileTest, SaveThenLoad_KeepsEveryFieldAndTheContacts)
{
	Profile saved;
	// Each field gets its own text, "my Name ąę", "my Mobile ąę" and so on, so two keys swapped in
	// saving or loading show up. The accented letters check that the encoding survives.
	for (const TextField& field : kTextFields)
		(saved.*field.setter)((std::string("my ") + field.name + " ąę").c_str());
	// Replaces the text the loop gave this field. It has to be the name loaded below, since Save
	// makes it the folder's name; it also tries a space and a non-ASCII letter there.
	saved.SetProfileName("Mój profil");
	saved.SetRect(BRect(1.5f, 2, 640, 480));
	// Larger than the signed 32-bit maximum of 2147483647. It is stored as 3000000000 - 4294967296
	// = -1294967296 and has to come back unsigned.
	saved.SetUIN(3000000000u);
	saved.SetAutoStatus(22);
	saved.SetNeedImport(false);
	saved.SetRememberPassword(false);
	saved.SetServerHost("127.0.0.1");
	saved.SetServerPort(18074);
	saved.SetTLSMode(Profile::kTLSWhenAvailable);
	saved.SetProtocol(Profile::kProtocolGG8);
	saved.SetNotifyWhenBusy(true);
	saved.SetHideNotificationText(true);
	saved.SetShowOffline(false);
	saved.GetUserlist()->Add(11, "A", "B", "C", "D", "E", "F");
	// A contact without a number is a legal entry, known by its other fields, and must survive the
	// round trip as well.
	saved.GetUserlist()->Add(0, "", "", "", "no number", "", "");

	testing::internal::CaptureStderr();
	saved.Save();
	std::string saveTrace = testing::internal::GetCapturedStderr();
	std::string settingsPath = fSettings.File("Mój profil", "Profile");
	// The whole trace is compared, so one more line written to stderr by Save, even a harmless
	// one, fails this test. The same holds for Load below.
	EXPECT_EQ(saveTrace, "Profile::Save()\nSaving " + settingsPath + " profile...\n");
	EXPECT_EQ(PermissionsOf(settingsPath), 0600u);
	EXPECT_TRUE(PathExists(fSettings.File("Mój profil", "Userlist")));

	Profile loaded;
	BString name("Mój profil");
	testing::internal::CaptureStderr();
	EXPECT_EQ(loaded.Load(&name), 0);
	std::string loadTrace = testing::internal::GetCapturedStderr();
	EXPECT_EQ(loadTrace, "Profile::Load()\nLoading " + settingsPath + " profile...\n");

	// Contacts are no part of ProfileValues, which is why the rows are compared separately below.
	EXPECT_EQ(ValuesOf(loaded), ValuesOf(saved));
	EXPECT_TRUE(loaded.GetUserlist()->IsValid());
	EXPECT_EQ(RowsOf(*loaded.GetUserlist()), RowsOf(*saved.GetUserlist()));
}

// Guards the untouched values: a default that is written in one form and read back in another
// would change a profile that the user never edited.
TEST_F(ProfileTest, NewProfileSavedAndLoaded_IsTheSame)
{
	Profile saved;
	saved.Save();
	Profile loaded;
	BString name("Nowy");
	ASSERT_EQ(loaded.Load(&name), 0);
	// The description stays empty: its key is present.
	EXPECT_STREQ(loaded.GetDescription(), "");
	EXPECT_EQ(ValuesOf(loaded), ValuesOf(saved));
}

// Files written before descriptions were UTF-8 hold them as the old
// conversion wrote them, in ISO-8859-2; they read as the same text.
TEST_F(ProfileTest, Description_OldEightBitFilesReadTheSameAndEveryCharacterIsKept)
{
	BMessage old = FullSettings();
	// The absence of this key is what marks the description as being in the old encoding. With the
	// key left in, the bytes below would be taken for UTF-8.
	old.RemoveName("iDescriptionUTF8");
	// In ISO-8859-2 the byte EA is ę, B1 is ą, B6 is ś, BC is ź and A9 is Š, which gives the text
	// expected after loading.
	old.ReplaceString("iAutoDescription", "Zaj\xeaty \xb1\xb6\xbc \xa9");
	ASSERT_TRUE(WriteSettings("jan", old));
	Profile profile;
	BString name("jan");
	ASSERT_EQ(profile.Load(&name), 0);
	EXPECT_STREQ(profile.GetDescription(), "Zajęty ąśź Š");

	// The dash, the emoji and the Chinese character do not exist in ISO-8859-2, so they survive
	// only if Save writes UTF-8 and marks it so. The stored profile name is "jan", so this save
	// replaces the same file that is then loaded again.
	profile.SetDescription("Nie przeszkadzać – ważne 😀 中");
	ASSERT_EQ(profile.Save(), B_OK);
	Profile again;
	ASSERT_EQ(again.Load(&name), 0);
	EXPECT_STREQ(again.GetDescription(), "Nie przeszkadzać – ważne 😀 中");
}

// Pins the file format: the names, types and order of the fields and the message code 0. A new key
// needs a row in the table below, both counts of 22 raised, and an entry in FullSettings.
TEST_F(ProfileTest, SettingsFile_HoldsTheKeysInOrder)
{
	Profile profile;
	profile.SetUIN(4294967295u);
	profile.Save();
	BFile file(fSettings.File("Nowy", "Profile").c_str(), B_READ_ONLY);
	BMessage settings;
	ASSERT_EQ(settings.Unflatten(&file), B_OK);
	EXPECT_EQ(settings.what, 0u);

	const std::pair<const char*, type_code> expected[] = {
		{"iRect", B_RECT_TYPE}, {"iUIN", B_INT32_TYPE}, {"iPassword", B_STRING_TYPE},
		{"iRememberPassword", B_BOOL_TYPE}, {"iAutoStatus", B_INT32_TYPE},
		{"iAutoDescription", B_STRING_TYPE}, {"iName", B_STRING_TYPE},
		{"iProfilePassword", B_STRING_TYPE}, {"iSurname", B_STRING_TYPE},
		{"iNick", B_STRING_TYPE}, {"iProfileName", B_STRING_TYPE},
		{"iMobile", B_STRING_TYPE}, {"iEmail", B_STRING_TYPE}, {"iNeedImport", B_BOOL_TYPE},
		{"iServerHost", B_STRING_TYPE}, {"iServerPort", B_INT32_TYPE}, {"iTLS", B_INT32_TYPE},
		{"iProtocol", B_INT32_TYPE}, {"iDescriptionUTF8", B_BOOL_TYPE},
		{"iNotifyWhenBusy", B_BOOL_TYPE}, {"iNotifyHideText", B_BOOL_TYPE},
		{"iShowOffline", B_BOOL_TYPE},
	};
	// Fields are asked for by index, 0 to 21, and each must hold a single value; a key added twice
	// would give a count of 2.
	for (int32 i = 0; i < 22; i++) {
		const char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(settings.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK) << i;
		EXPECT_STREQ(name, expected[i].first);
		EXPECT_EQ(type, expected[i].second) << name;
		EXPECT_EQ(count, 1) << name;
	}
	const char* name = nullptr;
	type_code type = 0;
	// Index 22 is the first one past the table, so success here would mean that Save wrote a key
	// the table does not know.
	EXPECT_NE(settings.GetInfo(B_ANY_TYPE, 22, &name, &type), B_OK);

	// The number is kept as the bit pattern of a signed field.
	int32 uin = 0;
	// 4294967295 has all 32 bits set, which a signed field reads as -1.
	ASSERT_EQ(settings.FindInt32("iUIN", &uin), B_OK);
	EXPECT_EQ(uin, -1);
}

// One key and the check for its default. The lambdas in the list below capture nothing, so they
// convert to the plain function pointer held here.
struct MissingKeyCase {
	const char* key;
	// Checks the loaded profile for the key's default.
	bool (*hasDefault)(const Profile& profile);
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MissingKeyCase. A failing case is then shown by its key instead of its raw bytes.
void PrintTo(const MissingKeyCase& test, std::ostream* stream)
{
	*stream << test.key;
}

// Takes the settings folder and WriteSettings from ProfileTest and adds the parameter, so each key
// becomes a test of its own.
class ProfileMissingKeyTest : public ProfileTest,
	public testing::WithParamInterface<MissingKeyCase> {};

TEST_P(ProfileMissingKeyTest, MissingOrMistypedKey_TakesItsDefault)
{
	const MissingKeyCase& test = GetParam();
	for (bool mistyped : {false, true}) {
		BMessage settings = FullSettings();
		// The good field has to go in both rounds; were it left beside the mistyped one, Load
		// could still find a proper value.
		settings.RemoveName(test.key);
		if (mistyped) {
			// A field of another type counts as missing.
			const std::string key = test.key;
			// These five are stored as numbers, so their wrong type is a string; the other keys
			// are strings, flags or a rectangle and get a number. A new numeric key must join this
			// list, or the "mistyped" round would give it a field of its right type.
			if (key == "iAutoStatus" || key == "iUIN" || key == "iServerPort" || key == "iTLS"
				|| key == "iProtocol") {
				settings.AddString(test.key, "7");
			} else {
				settings.AddInt32(test.key, 7);
			}
		}
		ASSERT_TRUE(WriteSettings("p", settings));
		Profile profile;
		BString name("p");
		ASSERT_EQ(profile.Load(&name), 0);
		EXPECT_TRUE(test.hasDefault(profile)) << test.key << (mistyped ? " mistyped" : "");
	}
}

// Two of these defaults differ from a new profile's: a missing iAutoDescription reads as "()"
// instead of the empty text, and a missing iProfileName as empty instead of "Nowy". The last
// argument names each test after its key, so keys must be unique and made of characters gtest
// allows in a name.
INSTANTIATE_TEST_SUITE_P(Keys, ProfileMissingKeyTest, testing::Values(
	MissingKeyCase{"iRect", [](const Profile& p) { return p.GetRect() == BRect(50, 50, 300, 350); }},
	MissingKeyCase{"iUIN", [](const Profile& p) { return p.GetUIN() == 0; }},
	MissingKeyCase{"iPassword", [](const Profile& p) { return std::string(p.GetPassword()).empty(); }},
	MissingKeyCase{"iRememberPassword", [](const Profile& p) { return p.GetRememberPassword(); }},
	MissingKeyCase{"iAutoStatus", [](const Profile& p) { return p.GetAutoStatus() == 2; }},
	MissingKeyCase{"iAutoDescription",
		[](const Profile& p) { return std::string(p.GetDescription()) == "()"; }},
	MissingKeyCase{"iName", [](const Profile& p) { return std::string(p.GetName()).empty(); }},
	MissingKeyCase{"iSurname", [](const Profile& p) { return std::string(p.GetSurname()).empty(); }},
	MissingKeyCase{"iNick", [](const Profile& p) { return std::string(p.GetNick()).empty(); }},
	MissingKeyCase{"iProfileName",
		[](const Profile& p) { return std::string(p.GetProfileName()).empty(); }},
	MissingKeyCase{"iMobile", [](const Profile& p) { return std::string(p.GetMobile()).empty(); }},
	MissingKeyCase{"iEmail", [](const Profile& p) { return std::string(p.GetEmail()).empty(); }},
	MissingKeyCase{"iNeedImport", [](const Profile& p) { return p.GetNeedImport(); }},
	MissingKeyCase{"iServerHost",
		[](const Profile& p) { return std::string(p.GetServerHost()).empty(); }},
	MissingKeyCase{"iServerPort", [](const Profile& p) { return p.GetServerPort() == 0; }},
	MissingKeyCase{"iTLS", [](const Profile& p) { return p.GetTLSMode() == Profile::kTLSOff; }},
	MissingKeyCase{"iProtocol",
		[](const Profile& p) { return p.GetProtocol() == Profile::kProtocolGG10; }},
	MissingKeyCase{"iNotifyWhenBusy", [](const Profile& p) { return !p.GetNotifyWhenBusy(); }},
	MissingKeyCase{"iNotifyHideText",
		[](const Profile& p) { return !p.GetHideNotificationText(); }},

	// Files written before the list could hide anyone show everyone.
	MissingKeyCase{"iShowOffline", [](const Profile& p) { return p.GetShowOffline(); }}),
	[](const testing::TestParamInfo<MissingKeyCase>& info) { return std::string(info.param.key); });

TEST_F(ProfileTest, ConnectionSettingsOutOfRange_LoadAsDefaults)
{
	// Each row is one file with three stored values, each paired with what Load must give. Port
	// 65535 is kept and 65536 becomes 0; TLS mode 2 is kept and 3 becomes 0. Protocol 9 becomes 10
	// although 8 is accepted, so the check is for known values, not for a range.
	const std::pair<int32, int32> cases[][3] = {
		// {port, tls, protocol} as stored -> as loaded
		{{-1, 0}, {3, 0}, {9, 10}},
		{{65536, 0}, {-1, 0}, {0, 10}},
		{{65535, 65535}, {2, 2}, {8, 8}},
	};
	for (const auto& test : cases) {
		BMessage settings = FullSettings();
		settings.ReplaceInt32("iServerPort", test[0].first);
		settings.ReplaceInt32("iTLS", test[1].first);
		settings.ReplaceInt32("iProtocol", test[2].first);
		ASSERT_TRUE(WriteSettings("p", settings));
		Profile profile;
		BString name("p");
		ASSERT_EQ(profile.Load(&name), 0);
		EXPECT_EQ(profile.GetServerPort(), test[0].second) << test[0].first;
		EXPECT_EQ(profile.GetTLSMode(), test[1].second) << test[1].first;
		EXPECT_EQ(profile.GetProtocol(), test[2].second) << test[2].first;
	}
}

// These three flags default to true, so the test tells a stored false apart from a missing key.
// The status and the rectangle also differ from their defaults.
TEST_F(ProfileTest, StoredFalseFlags_LoadAsFalse)
{
	ASSERT_TRUE(WriteSettings("p", FullSettings()));
	Profile profile;
	BString name("p");
	ASSERT_EQ(profile.Load(&name), 0);
	EXPECT_FALSE(profile.GetRememberPassword());
	EXPECT_FALSE(profile.GetNeedImport());
	EXPECT_FALSE(profile.GetShowOffline());
	EXPECT_EQ(profile.GetAutoStatus(), 3);
	EXPECT_EQ(profile.GetRect(), BRect(10, 20, 410, 620));
}

// A state of the disk and the answer Load must give for it: -1 when the name is refused or has no
// entry, -2 when the entry is not a real folder, -3 when the folder has no settings file.
struct LookupCase {
	const char* name;
	const char* profileName;
	int32 expected;
	// Runs before Load and builds the state on disk; it does nothing where the name alone decides
	// the answer.
	void (*prepare)(const SettingsFolder& settings);
};

void PrintTo(const LookupCase& test, std::ostream* stream)
{
	*stream << test.name;
}

class ProfileLookupTest : public ProfileTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(ProfileLookupTest, Load_LookupFailuresChangeNothing)
{
	const LookupCase& test = GetParam();
	test.prepare(fSettings);
	Profile profile;
	// A changed name and one contact make a reset visible: had Load put back defaults or cleared
	// the list before failing, the comparison below would differ.
	profile.SetName("untouched");
	profile.GetUserlist()->Add(1, "kept", "", "", "", "", "");
	ProfileValues before = ValuesOf(profile);
	BString name(test.profileName);
	EXPECT_EQ(profile.Load(&name), test.expected);
	EXPECT_EQ(ValuesOf(profile), before);
	// ValuesOf does not cover contacts, so the list needs its own check.
	EXPECT_EQ(profile.GetUserlist()->GetList()->CountItems(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileLookupTest, testing::Values(
	LookupCase{"NoEntry", "missing", -1, [](const SettingsFolder&) {}},
	LookupCase{"NoProfilesFolder", "p", -1, [](const SettingsFolder& settings) {
		// rmdir removes only an empty folder, so this works because no profile has been made in it
		// yet.
		rmdir(settings.Profiles().c_str());
	}},
	LookupCase{"PlainFile", "p", -2, [](const SettingsFolder& settings) {
		WriteWholeFile(settings.ProfileFolder("p"), "not a folder");
	}},
	LookupCase{"LinkToAFolder", "p", -2, [](const SettingsFolder& settings) {
		// The target is a folder with a settings file, so the answer -2 can come only from the
		// entry being a link. The link text "real" is relative and resolves beside the link
		// itself.
		mkdir(settings.ProfileFolder("real").c_str(), 0700);
		WriteWholeFile(settings.File("real", "Profile"), "");
		symlink("real", settings.ProfileFolder("p").c_str());
	}},
	LookupCase{"NoSettingsFile", "p", -3, [](const SettingsFolder& settings) {
		settings.MakeProfileFolder("p");
		// A contact list alone does not make a profile: without the settings file the answer is
		// -3, even though there are contacts to read.
		WriteWholeFile(settings.File("p", "Userlist"), "a;;;;;;1\n");
	}},
	LookupCase{"EmptyName", "", -1, [](const SettingsFolder&) {}},
	LookupCase{"Dot", ".", -1, [](const SettingsFolder&) {}},
	LookupCase{"DotDot", "..", -1, [](const SettingsFolder& settings) {
		// "OwlTalk" itself would look like a profile folder.
		WriteWholeFile(settings.Root() + "/OwlTalk/Profile", "");
	}},
	LookupCase{"Slash", "../Profiles/x", -1, [](const SettingsFolder& settings) {
		// The path "../Profiles/x" leads to a folder that exists and has a settings file, so -1
		// shows that the name itself is refused, not that nothing was found.
		settings.MakeProfileFolder("x");
		WriteWholeFile(settings.File("x", "Profile"), "");
	}}),
	[](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// The link counts as an existing entry, so the answer is 0 and not the -3 of a folder without a
// settings file. The description "()" is the one given when its key is missing.
TEST_F(ProfileTest, Load_DanglingSettingsLinkLoadsDefaults)
{
	ASSERT_TRUE(fSettings.MakeProfileFolder("p"));
	ASSERT_EQ(symlink("nowhere", fSettings.File("p", "Profile").c_str()), 0);
	Profile profile;
	BString name("p");
	EXPECT_EQ(profile.Load(&name), 0);
	EXPECT_STREQ(profile.GetDescription(), "()");
}

TEST_F(ProfileTest, Load_NullNameIsNoEntry)
{
	Profile profile;
	EXPECT_EQ(profile.Load(nullptr), -1);
}

// A settings file that cannot be read whole (empty, not a message, a
// message cut short, a folder in its place): the profile loads with the
// defaults, but keeps its folder's name, so its own contact list is read
// and the configuration still names it, and starts not available, since
// there is no number to log in with.
TEST_F(ProfileTest, DamagedSettings_LoadTheContactListAndStayOffline)
{
	BMessage whole = FullSettings();
	// The name has to match the folder, because the intact message is loaded from "p" at the end
	// of the test.
	whole.ReplaceString("iProfileName", "p");
	BMallocIO flattened;
	ASSERT_EQ(whole.Flatten(&flattened), B_OK);
	// Half of a valid message: it begins correctly and ends too early, so checking the beginning
	// alone would not find the damage.
	std::string cut(static_cast<const char*>(flattened.Buffer()), flattened.BufferLength() / 2);
	// The third entry gives its length, 16, because it contains zero bytes; built from the bare
	// literal, the string would end at the first of them.
	const std::string contents[] = {
		"",
		"garbage that is no message",
		std::string("OTMF\0\0\0\0\x01\0\0\0\xff\xff\xff\x7f", 16),
		cut,
	};
	ASSERT_TRUE(fSettings.MakeProfileFolder("p"));
	ASSERT_TRUE(WriteWholeFile(fSettings.File("p", "Userlist"), "a;;;;;;5\r\n"));
	for (const std::string& bytes : contents) {
		ASSERT_TRUE(WriteWholeFile(fSettings.File("p", "Profile"), bytes));
		Profile profile;
		// A number set beforehand shows that loading a damaged file resets the profile to 0,
		// unlike a failed lookup, which leaves the object as it was.
		profile.SetUIN(99);
		BString name("p");
		testing::internal::CaptureStderr();
		ASSERT_EQ(profile.Load(&name), 0);
		testing::internal::GetCapturedStderr();
		EXPECT_TRUE(profile.SettingsDamaged());
		EXPECT_EQ(profile.GetUIN(), 0u);
		EXPECT_STREQ(profile.GetProfileName(), "p");
		// 1 here, not the usual default of 2.
		EXPECT_EQ(profile.GetAutoStatus(), 1);
		EXPECT_STREQ(profile.GetDescription(), "()");
		EXPECT_EQ(profile.GetRect(), BRect(50, 50, 300, 350));
		EXPECT_TRUE(profile.GetNeedImport());
		EXPECT_EQ(RowsOf(*profile.GetUserlist()),
			(std::vector<ContactRow>{{5, "a", "", "", "", "", ""}}));
		// Merely loading changes no file.
		EXPECT_EQ(ReadWholeFile(fSettings.File("p", "Profile")), bytes);
	}

	// Now a folder stands where the file should be. Load still answers 0 and reports the damage
	// through SettingsDamaged, so a caller cannot tell damage from the return value.
	ASSERT_EQ(unlink(fSettings.File("p", "Profile").c_str()), 0);
	ASSERT_EQ(mkdir(fSettings.File("p", "Profile").c_str(), 0700), 0);
	Profile profile;
	BString name("p");
	testing::internal::CaptureStderr();
	ASSERT_EQ(profile.Load(&name), 0);
	testing::internal::GetCapturedStderr();
	EXPECT_TRUE(profile.SettingsDamaged());
	EXPECT_STREQ(profile.GetProfileName(), "p");

	// The folder has to go before WriteSettings can create a file of that name. The intact file
	// then loads without the damage mark, so the mark follows from the contents and not from the
	// profile's name.
	ASSERT_EQ(rmdir(fSettings.File("p", "Profile").c_str()), 0);
	ASSERT_TRUE(WriteSettings("p", whole));
	Profile good;
	ASSERT_EQ(good.Load(&name), 0);
	EXPECT_FALSE(good.SettingsDamaged());
}

// Gives the local date as it appears in the names of files set aside. The text is ten characters
// and a terminator, which fits in the 16 bytes.
std::string Today()
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char date[16];
	strftime(date, sizeof(date), "%Y-%m-%d", &local);
	return date;
}

// The one who goes on with a damaged profile sets its files aside and
// tells the user what was set aside and what was kept; the next save
// writes new files beside them.
TEST_F(ProfileTest, SetAsideDamagedFiles_KeepsThemAndSaysWhat)
{
	const std::string damagedSettings = "garbage that is no message";
	// One unreadable line between two good ones: the two contacts are loaded, and the file as a
	// whole, bad line included, is what must be set aside.
	const std::string damagedList = "a;;;;;;5\r\nnot a contact\r\nb;;;;;;6\r\n";
	ASSERT_TRUE(fSettings.MakeProfileFolder("p"));
	ASSERT_TRUE(WriteWholeFile(fSettings.File("p", "Profile"), damagedSettings));
	ASSERT_TRUE(WriteWholeFile(fSettings.File("p", "Userlist"), damagedList));
	Profile profile;
	BString name("p");
	testing::internal::CaptureStderr();
	ASSERT_EQ(profile.Load(&name), 0);
	BString notice;
	EXPECT_EQ(profile.SetAsideDamagedFiles(&notice), B_OK);
	testing::internal::GetCapturedStderr();

	// The name is the old file name, ".damaged-" and the date, in the same folder, so the user
	// finds the file next to the new one.
	std::string settingsAside = fSettings.File("p", ("Profile.damaged-" + Today()).c_str());
	std::string listAside = fSettings.File("p", ("Userlist.damaged-" + Today()).c_str());
	EXPECT_EQ(ReadWholeFile(settingsAside), damagedSettings);
	EXPECT_EQ(ReadWholeFile(listAside), damagedList);
	std::string text = notice.String();
	EXPECT_NE(text.find("The settings of profile \u201cp\u201d could not be read"),
		std::string::npos) << text;
	EXPECT_NE(text.find("\u201cProfile.damaged-" + Today() + "\u201d in "
		+ fSettings.ProfileFolder("p")), std::string::npos) << text;
	EXPECT_NE(text.find("Enter your number and password in Preferences"), std::string::npos)
		<< text;
	EXPECT_NE(text.find("2 contacts could be read and are shown"), std::string::npos) << text;
	EXPECT_NE(text.find("\u201cUserlist.damaged-" + Today() + "\u201d"), std::string::npos)
		<< text;

	// Saving now writes a fresh Profile and Userlist. The files set aside must stay byte for byte
	// the same, and the two contacts that could be read must be in the new list.
	profile.SetUIN(4321);
	testing::internal::CaptureStderr();
	EXPECT_EQ(profile.Save(), B_OK);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(ReadWholeFile(settingsAside), damagedSettings);
	EXPECT_EQ(ReadWholeFile(listAside), damagedList);
	Profile again;
	ASSERT_EQ(again.Load(&name), 0);
	EXPECT_FALSE(again.SettingsDamaged());
	EXPECT_EQ(again.GetUIN(), 4321u);
	EXPECT_EQ(RowsOf(*again.GetUserlist()).size(), 2u);
	// The text starts non-empty so the test can see that it is cleared when there is nothing to
	// set aside; the answer is B_OK in that case too.
	BString none("x");
	EXPECT_EQ(again.SetAsideDamagedFiles(&none), B_OK);
	EXPECT_TRUE(none.IsEmpty());
}

// Whoever saves a damaged profile without setting it aside first (the
// wizard, the profile maker) still never writes over the damaged file.
TEST_F(ProfileTest, Save_SetsADamagedSettingsFileAsideFirst)
{
	ASSERT_TRUE(fSettings.MakeProfileFolder("p"));
	ASSERT_TRUE(WriteWholeFile(fSettings.File("p", "Profile"), "damaged"));
	Profile profile;
	BString name("p");
	testing::internal::CaptureStderr();
	ASSERT_EQ(profile.Load(&name), 0);
	// SetAsideDamagedFiles is not called here, so the copy looked for below can come only from
	// Save itself.
	EXPECT_EQ(profile.Save(), B_OK);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(ReadWholeFile(fSettings.File("p", ("Profile.damaged-" + Today()).c_str())),
		"damaged");
	Profile again;
	ASSERT_EQ(again.Load(&name), 0);
	EXPECT_FALSE(again.SettingsDamaged());
}

// In a folder that cannot be written (read-only; permissions held even
// for root, see PermissionsChild.h) a damaged settings file is left as it
// is, the save fails with the reason, and nothing is written.
TEST_F(ProfileTest, Save_InAReadOnlyFolderFailsWithTheReasonAndChangesNothing)
{
	ASSERT_TRUE(WriteSettings("p", FullSettings()));
	ASSERT_TRUE(WriteWholeFile(fSettings.File("p", "Userlist"), "a;;;;;;5\r\n"));
	const std::string settingsBefore = ReadWholeFile(fSettings.File("p", "Profile"));
	// Mode 0500 still lets the owner list and read the folder, so Load works, but no file can be
	// created, renamed or removed in it.
	ASSERT_EQ(chmod(fSettings.ProfileFolder("p").c_str(), 0500), 0);
	// The body runs in a forked child, where a failed gtest assertion would not reach this
	// process. It answers with a number instead: 0 for the expected refusal, 1 if loading failed,
	// 2 if Save gave another result.
	int result = permissions_child::RunWherePermissionsHold([] {
		Profile profile;
		BString name("p");
		if (profile.Load(&name) != 0)
			return 1;
		// The stored name is "jan"; without this line Save would aim at that folder and not at the
		// read-only one.
		profile.SetProfileName("p");
		profile.SetAutoStatus(3);
		profile.GetUserlist()->Add(6, "b", "", "", "", "", "");
		return profile.Save() == B_PERMISSION_DENIED ? 0 : 2;
	});
	// The mode is put back before the result is checked, so a failed check does not leave behind a
	// folder that its owner cannot empty.
	ASSERT_EQ(chmod(fSettings.ProfileFolder("p").c_str(), 0700), 0);
	EXPECT_EQ(result, 0);
	EXPECT_EQ(ReadWholeFile(fSettings.File("p", "Profile")), settingsBefore);
	EXPECT_EQ(ReadWholeFile(fSettings.File("p", "Userlist")), "a;;;;;;5\r\n");
	// Two entries, the settings and the contact list: the failed save left no temporary file and
	// no set-aside copy.
	EXPECT_EQ(BDirectory(fSettings.ProfileFolder("p").c_str()).CountEntries(), 2);
}

TEST_F(ProfileTest, Load_ASettingsFifoDoesNotHang)
{
	ASSERT_TRUE(fSettings.MakeProfileFolder("p"));
	// Nobody writes to this FIFO, and a plain blocking open for reading would wait for a writer
	// forever.
	ASSERT_EQ(mkfifo(fSettings.File("p", "Profile").c_str(), 0600), 0);
	// Loading runs on its own thread so that the test can put a limit of ten seconds on it. The
	// answer is 0, as for other settings that cannot be read.
	auto loading = std::async(std::launch::async, [] {
		Profile profile;
		BString name("p");
		return profile.Load(&name);
	});
	ASSERT_EQ(loading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
	EXPECT_EQ(loading.get(), 0);
}

// Both folders hold a list, with contact 1 in "folder" and contact 2 in "jan", so the number that
// comes back tells which one was read.
TEST_F(ProfileTest, Load_ReadsTheContactListOfTheStoredProfileName)
{
	BMessage settings = FullSettings();   // its iProfileName is "jan"
	ASSERT_TRUE(WriteSettings("folder", settings));
	ASSERT_TRUE(WriteWholeFile(fSettings.File("folder", "Userlist"), "folder;;;;;;1\n"));
	ASSERT_TRUE(fSettings.MakeProfileFolder("jan"));
	ASSERT_TRUE(WriteWholeFile(fSettings.File("jan", "Userlist"), "jan;;;;;;2\n"));
	Profile profile;
	BString name("folder");
	ASSERT_EQ(profile.Load(&name), 0);
	EXPECT_EQ(RowsOf(*profile.GetUserlist()),
		(std::vector<ContactRow>{{2, "jan", "", "", "", "", ""}}));
}

// Load adds to the contact list and does not empty it first, so the second pass gives 1, 2, 1, 2.
// A caller that wants to reload needs a new Profile or a cleared list.
TEST_F(ProfileTest, LoadingTwice_DoublesTheContacts)
{
	Profile saved;
	saved.GetUserlist()->Add(1, "a", "", "", "", "", "");
	saved.GetUserlist()->Add(2, "b", "", "", "", "", "");
	saved.Save();
	Profile profile;
	BString name("Nowy");
	ASSERT_EQ(profile.Load(&name), 0);
	ASSERT_EQ(profile.Load(&name), 0);
	std::vector<ContactRow> rows = RowsOf(*profile.GetUserlist());
	ASSERT_EQ(rows.size(), 4u);
	EXPECT_EQ(rows[0].uin, 1u);
	EXPECT_EQ(rows[1].uin, 2u);
	EXPECT_EQ(rows[2].uin, 1u);
	EXPECT_EQ(rows[3].uin, 2u);
}

TEST_F(ProfileTest, Save_MakesTheFolderAndReplacesAnOldFileOwnerOnly)
{
	Profile profile;
	profile.SetProfileName("fresh");
	EXPECT_EQ(profile.Save(), B_OK);
	EXPECT_TRUE(PathExists(fSettings.File("fresh", "Profile")));
	EXPECT_TRUE(PathExists(fSettings.File("fresh", "Userlist")));
	EXPECT_EQ(PermissionsOf(fSettings.ProfileFolder("fresh")), 0700u);

	// Loosens the old file's mode to show that the next save gives the new file 0600 again and
	// does not carry the mode over.
	ASSERT_EQ(chmod(fSettings.File("fresh", "Profile").c_str(), 0644), 0);
	profile.SetUIN(5);
	profile.Save();
	EXPECT_EQ(PermissionsOf(fSettings.File("fresh", "Profile")), 0600u);
	Profile loaded;
	BString name("fresh");
	ASSERT_EQ(loaded.Load(&name), 0);
	EXPECT_EQ(loaded.GetUIN(), 5u);
	// Only the two files: no temporary file left behind.
	EXPECT_EQ(BDirectory(fSettings.ProfileFolder("fresh").c_str()).CountEntries(), 2);
}

// Save goes to the folder of the current name and neither moves nor deletes the one used before,
// so after a rename both profiles can be loaded.
TEST_F(ProfileTest, Rename_WritesANewFolderAndLeavesTheOld)
{
	Profile profile;
	profile.SetProfileName("old");
	profile.Save();
	profile.SetProfileName("new");
	profile.Save();
	EXPECT_TRUE(PathExists(fSettings.File("old", "Profile")));
	EXPECT_TRUE(PathExists(fSettings.File("new", "Profile")));
}

// The name becomes part of a path, so empty names, dots and anything with a slash are refused
// before a file is written; otherwise "../x" would land beside the Profiles folder.
TEST_F(ProfileTest, Save_NameThatIsNoFolderNameWritesNothing)
{
	for (const char* bad : {"", ".", "..", "../x", "a/b", "/tmp/x"}) {
		Profile profile;
		profile.SetProfileName(bad);
		profile.GetUserlist()->Add(1, "a", "", "", "", "", "");
		testing::internal::CaptureStderr();
		EXPECT_EQ(profile.Save(), B_BAD_VALUE) << bad;
		testing::internal::GetCapturedStderr();
	}
	EXPECT_EQ(BDirectory(fSettings.Profiles().c_str()).CountEntries(), 0);
	// The one entry is the Profiles folder itself, so nothing was written a level up either.
	EXPECT_EQ(BDirectory((fSettings.Root() + "/OwlTalk").c_str()).CountEntries(), 1);
	EXPECT_FALSE(PathExists("/tmp/x/Profile"));
}

// Save makes the profile's own folder but not the one above it, so a missing Profiles folder is an
// error and stays missing.
TEST_F(ProfileTest, Save_WithoutTheProfilesFolderWritesNothing)
{
	ASSERT_EQ(rmdir(fSettings.Profiles().c_str()), 0);
	Profile profile;
	EXPECT_NE(profile.Save(), B_OK);
	EXPECT_FALSE(PathExists(fSettings.Profiles()));
}

// The target is an existing folder outside Profiles, so following the link would put the password
// and the contacts there. Load refuses such a link too, with -2.
TEST_F(ProfileTest, Save_DoesNotWriteThroughALinkedFolder)
{
	TemporaryFolder elsewhere;
	ASSERT_EQ(symlink(elsewhere.Path().c_str(), fSettings.ProfileFolder("linked").c_str()), 0);
	Profile profile;
	profile.SetProfileName("linked");
	EXPECT_EQ(profile.Save(), B_NOT_A_DIRECTORY);
	EXPECT_FALSE(PathExists(elsewhere / "Profile"));
	EXPECT_FALSE(PathExists(elsewhere / "Userlist"));
}

// An empty file takes the folder's name, so the folder cannot be made. The test asks only for a
// failure, not for a particular error code.
TEST_F(ProfileTest, Save_ReportsAPlainFileInThePlaceOfTheFolder)
{
	std::FILE* file = std::fopen(fSettings.ProfileFolder("taken").c_str(), "w");
	ASSERT_NE(file, nullptr);
	std::fclose(file);
	Profile profile;
	profile.SetProfileName("taken");
	testing::internal::CaptureStderr();
	EXPECT_NE(profile.Save(), B_OK);
	testing::internal::GetCapturedStderr();
	EXPECT_FALSE(PathExists(fSettings.File("taken", "Profile")));
}

}  // namespace
