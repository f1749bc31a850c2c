// Where a profile keeps its password: in a real Secret Service
// (gnome-keyring on a private bus, read back with secret-tool) where the
// desktop has one, the settings file keeping none; in the file, as before,
// where there is none or the keyring is locked.

#include "model/Profile.h"

#include "SettingsFolder.h"
#include "tests/platform/keystore/SecretServiceBus.h"

#include <File.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

class ProfileKeyringTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fSettings.IsValid());
		ASSERT_TRUE(fBus.Start()) << fBus.KeyringLog();
	}

	static void Fill(Profile& profile, const char* password)
	{
		profile.SetProfileName("Domowy");
		profile.SetUIN(123456);
		profile.SetPassword(password);
	}

	BMessage Settings(const char* name = "Domowy")
	{
		BFile file(fSettings.File(name, "Profile").c_str(), B_READ_ONLY);
		BMessage settings;
		EXPECT_EQ(settings.Unflatten(&file), B_OK);
		return settings;
	}

	// The settings file keeps the password as it did before there was a
	// keyring: saved where nothing serves one.
	void SaveWithoutKeyring(Profile& profile)
	{
		std::string address = getenv("DBUS_SESSION_BUS_ADDRESS");
		unsetenv("DBUS_SESSION_BUS_ADDRESS");
		EXPECT_EQ(profile.Save(), B_OK);
		setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
	}

	SettingsFolder fSettings;
	SecretServiceBus fBus;
};


TEST_F(ProfileKeyringTest, Save_PutsThePasswordInTheKeyringAndNoneInTheFile)
{
	Profile profile;
	Fill(profile, "tajne hasło");
	ASSERT_EQ(profile.Save(), B_OK);

	EXPECT_EQ(fBus.Lookup("Domowy"), "tajne hasło");
	std::string item = fBus.Search("Domowy");
	EXPECT_NE(item.find("label = OwlTalk: Domowy (123456)"), std::string::npos) << item;
	EXPECT_NE(item.find("attribute.number = 123456"), std::string::npos) << item;
	BMessage settings = Settings();
	EXPECT_FALSE(settings.HasString("iPassword"));
	EXPECT_TRUE(settings.GetBool("iPasswordInKeyring", false));
	EXPECT_EQ(ReadWholeFile(fSettings.File("Domowy", "Profile")).find("tajne"),
		std::string::npos);
	EXPECT_EQ(PermissionsOf(fSettings.File("Domowy", "Profile")), 0600u);

	// Loaded, the profile holds no password and knows where it is; saved
	// again, it stays there.
	Profile loaded;
	BString name("Domowy");
	ASSERT_EQ(loaded.Load(&name), 0);
	EXPECT_FALSE(loaded.HoldsPassword());
	EXPECT_TRUE(loaded.IsPasswordInKeyring());
	EXPECT_STREQ(loaded.GetPassword(), "");
	EXPECT_EQ(loaded.GetUIN(), 123456u);
	ASSERT_EQ(loaded.Save(), B_OK);
	EXPECT_TRUE(Settings().GetBool("iPasswordInKeyring", false));
	EXPECT_FALSE(Settings().HasString("iPassword"));
	EXPECT_EQ(fBus.Lookup("Domowy"), "tajne hasło");

	// A new password replaces the old one there.
	loaded.SetPassword("nowe hasło");
	ASSERT_EQ(loaded.Save(), B_OK);
	EXPECT_EQ(fBus.Lookup("Domowy"), "nowe hasło");
	EXPECT_FALSE(Settings().HasString("iPassword"));
}


TEST_F(ProfileKeyringTest, ExistingProfile_MovesItsPasswordAtTheNextSave)
{
	{
		Profile old;
		Fill(old, "stare hasło");
		SaveWithoutKeyring(old);
	}
	ASSERT_STREQ(Settings().GetString("iPassword", ""), "stare hasło");

	Profile profile;
	BString name("Domowy");
	ASSERT_EQ(profile.Load(&name), 0);
	EXPECT_TRUE(profile.HoldsPassword());
	EXPECT_FALSE(profile.IsPasswordInKeyring());
	EXPECT_STREQ(profile.GetPassword(), "stare hasło");
	// Loading moves nothing.
	EXPECT_FALSE(fBus.Lookup("Domowy"));

	ASSERT_EQ(profile.Save(), B_OK);
	EXPECT_EQ(fBus.Lookup("Domowy"), "stare hasło");
	EXPECT_FALSE(Settings().HasString("iPassword"));
	EXPECT_TRUE(profile.IsPasswordInKeyring());
	// The profile still has it for this session.
	EXPECT_STREQ(profile.GetPassword(), "stare hasło");
}


TEST_F(ProfileKeyringTest, LockedKeyring_TheFileKeepsThePassword)
{
	ASSERT_TRUE(fBus.Lock());
	Profile profile;
	Fill(profile, "tajne hasło");
	ASSERT_EQ(profile.Save(), B_OK);

	EXPECT_STREQ(Settings().GetString("iPassword", ""), "tajne hasło");
	EXPECT_FALSE(Settings().HasBool("iPasswordInKeyring"));
	EXPECT_FALSE(profile.IsPasswordInKeyring());
	EXPECT_EQ(fBus.Search("Domowy").find("OwlTalk"), std::string::npos);
}


// A keyring that does not answer holds no save up for longer than its
// deadline, and loses nothing.
TEST_F(ProfileKeyringTest, KeyringThatDoesNotAnswer_SaveGoesOnWithThePasswordInTheFile)
{
	fBus.Freeze(true);
	Profile profile;
	Fill(profile, "tajne hasło");
	auto start = std::chrono::steady_clock::now();
	ASSERT_EQ(profile.Save(), B_OK);
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
	EXPECT_STREQ(Settings().GetString("iPassword", ""), "tajne hasło");
	EXPECT_FALSE(profile.IsPasswordInKeyring());
}


TEST(ProfileWithoutKeyringTest, NoSecretService_TheFileKeepsThePassword)
{
	for (bool bus : {true, false}) {
		SCOPED_TRACE(bus ? "a bus without a Secret Service" : "no bus");
		SettingsFolder settingsFolder;
		SecretServiceBus secretBus;
		if (bus)
			ASSERT_TRUE(secretBus.StartBus());
		else
			unsetenv("DBUS_SESSION_BUS_ADDRESS");
		Profile profile;
		profile.SetProfileName("Domowy");
		profile.SetUIN(123456);
		profile.SetPassword("tajne hasło");
		ASSERT_EQ(profile.Save(), B_OK);
		EXPECT_FALSE(profile.IsPasswordInKeyring());

		BFile file(settingsFolder.File("Domowy", "Profile").c_str(), B_READ_ONLY);
		BMessage settings;
		ASSERT_EQ(settings.Unflatten(&file), B_OK);
		EXPECT_STREQ(settings.GetString("iPassword", ""), "tajne hasło");
		EXPECT_FALSE(settings.HasBool("iPasswordInKeyring"));
		EXPECT_EQ(PermissionsOf(settingsFolder.File("Domowy", "Profile")), 0600u);
	}
}

}  // namespace
