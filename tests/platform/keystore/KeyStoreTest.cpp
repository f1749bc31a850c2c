// BKeyStore against a real Secret Service: gnome-keyring on a private bus
// (SecretServiceBus.h), read back with secret-tool; the same calls on a
// bus without one and with no bus at all; a locked keyring whose prompt
// is refused.

#include <KeyStore.h>
#include <OS.h>

#include "tests/platform/keystore/SecretServiceBus.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

BPasswordKey Key(const char* password, const char* profile = "Domowy",
	const char* number = "123456")
{
	BString label;
	label << "OwlTalk: " << profile << " (" << number << ")";
	return BPasswordKey(password, profile, number, label.String());
}


class KeyStoreTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fBus.Start()) << fBus.KeyringLog();
	}

	SecretServiceBus fBus;
	BKeyStore fStore{"owltalk"};
};


TEST_F(KeyStoreTest, AddKey_StoresThePasswordUnderItsLabelAndAttributes)
{
	EXPECT_TRUE(BKeyStore::HasService());
	ASSERT_EQ(fStore.AddKey(Key("tajne hasło")), B_OK);

	EXPECT_EQ(fBus.Lookup("Domowy"), "tajne hasło");
	std::string item = fBus.Search("Domowy");
	EXPECT_NE(item.find("label = OwlTalk: Domowy (123456)"), std::string::npos) << item;
	EXPECT_NE(item.find("attribute.number = 123456"), std::string::npos) << item;
	// Another profile has nothing.
	EXPECT_FALSE(fBus.Lookup("Praca"));

	BPasswordKey found;
	ASSERT_EQ(fStore.GetKey("Domowy", &found), B_OK);
	EXPECT_STREQ(found.Password(), "tajne hasło");
	EXPECT_STREQ(found.SecondaryIdentifier(), "123456");
	EXPECT_STREQ(found.Label(), "OwlTalk: Domowy (123456)");
}


TEST_F(KeyStoreTest, AddKey_ReplacesTheProfilesItemWhateverItsNumber)
{
	ASSERT_EQ(fStore.AddKey(Key("stare", "Domowy", "111")), B_OK);
	ASSERT_EQ(fStore.AddKey(Key("nowe", "Domowy", "222")), B_OK);

	EXPECT_EQ(fBus.Lookup("Domowy"), "nowe");
	std::string items = fBus.Search("Domowy");
	EXPECT_EQ(items.find("attribute.number = 111"), std::string::npos) << items;
	EXPECT_NE(items.find("attribute.number = 222"), std::string::npos) << items;
}


// An item of OwlTalk's attributes stored by another program (secret-tool:
// no schema name among its attributes) is found too.
TEST_F(KeyStoreTest, GetKey_FindsAnItemAnotherProgramStored)
{
	ASSERT_TRUE(fBus.Store("Domowy", "123456", "z innego programu"));
	BPasswordKey found;
	ASSERT_EQ(fStore.GetKey("Domowy", &found), B_OK);
	EXPECT_STREQ(found.Password(), "z innego programu");
	EXPECT_STREQ(found.SecondaryIdentifier(), "123456");
}


TEST_F(KeyStoreTest, RemoveKey_LeavesNothingAndAMissingKeyIsNotFound)
{
	ASSERT_EQ(fStore.AddKey(Key("hasło")), B_OK);
	ASSERT_EQ(fStore.RemoveKey("Domowy"), B_OK);
	EXPECT_FALSE(fBus.Lookup("Domowy"));
	BPasswordKey found;
	EXPECT_EQ(fStore.GetKey("Domowy", &found), B_NAME_NOT_FOUND);
}


TEST_F(KeyStoreTest, LockedKeyring_RefusedPromptIsNotAllowedAndStoresNothing)
{
	ASSERT_EQ(fStore.AddKey(Key("hasło")), B_OK);
	ASSERT_TRUE(fBus.Lock());

	// The lookup asks the service to unlock; its prompt is dismissed.
	BPasswordKey found;
	bigtime_t start = system_time();
	EXPECT_EQ(fStore.GetKey("Domowy", &found), B_PERMISSION_DENIED);
	EXPECT_LT(system_time() - start, BKeyStore::kDefaultTimeout);
	EXPECT_STREQ(found.Password(), "");

	// Storing never prompts: refused, and the old item is still there.
	EXPECT_EQ(fStore.AddKey(Key("inne")), B_PERMISSION_DENIED);
	std::string items = fBus.Search("Domowy");
	EXPECT_NE(items.find("OwlTalk: Domowy"), std::string::npos) << items;
}


TEST(KeyStoreWithoutServiceTest, NoServiceOrNoBus_IsNoInit)
{
	enum Bus { kBusWithoutService, kNoAddress, kSocketGone };
	struct Case {
		const char* name;
		Bus bus;
	};
	for (Case c : {Case{"a bus without a Secret Service", kBusWithoutService},
			Case{"no bus address", kNoAddress},
			Case{"an address whose socket is gone", kSocketGone}}) {
		SCOPED_TRACE(c.name);
		SecretServiceBus bus;
		const char* runtime = getenv("XDG_RUNTIME_DIR");
		std::string oldRuntime = runtime != nullptr ? runtime : "";
		// No bus where the runtime folder would have it either.
		setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
		if (c.bus == kBusWithoutService)
			ASSERT_TRUE(bus.StartBus());
		else if (c.bus == kNoAddress)
			unsetenv("DBUS_SESSION_BUS_ADDRESS");
		else
			setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus,guid=0", 1);
		BKeyStore store("owltalk");
		EXPECT_FALSE(BKeyStore::HasService());
		EXPECT_EQ(store.AddKey(Key("hasło")), B_NO_INIT);
		BPasswordKey found;
		EXPECT_EQ(store.GetKey("Domowy", &found), B_NO_INIT);
		setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
	}
}

}  // namespace
