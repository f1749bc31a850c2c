// ProfileMaker writes profiles that the model reads back as written, the
// configuration that makes OwlTalk open them, and the test server's side of
// the same contacts.

#include "tools/makeprofile/ProfileMaker.h"

#include "GGAccountFile.h"

#include "model/Person.h"
#include "model/Profile.h"
#include "tests/model/SettingsFolder.h"

#include <File.h>
#include <Message.h>
#include <String.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ProfileMakerTest, ProfileReadsBackWithServerAndContacts)
{
	SettingsFolder settings;
	ASSERT_TRUE(settings.IsValid());
	ProfileRequest request;
	request.profileName = "Próba";
	request.uin = 1234567;
	request.password = "hasło";
	request.startStatus = 5;
	request.description = "Zażółć gęślą jaźń";
	request.serverHost = "127.0.0.1";
	request.serverPort = 41234;
	request.demoContacts = true;
	request.contacts = 1000;
	ASSERT_EQ(ProfileMaker(request).Write(), B_OK);

	Profile profile;
	BString name("Próba");
	ASSERT_EQ(profile.Load(&name), 0);
	EXPECT_EQ(profile.GetUIN(), 1234567u);
	EXPECT_STREQ(profile.GetPassword(), "hasło");
	EXPECT_EQ(profile.GetAutoStatus(), 5);
	EXPECT_STREQ(profile.GetDescription(), "Zażółć gęślą jaźń");
	EXPECT_STREQ(profile.GetServerHost(), "127.0.0.1");
	EXPECT_EQ(profile.GetServerPort(), 41234);
	EXPECT_EQ(profile.GetTLSMode(), Profile::kTLSOff);
	// Its own list, not replaced by the server's at the first login.
	EXPECT_FALSE(profile.GetNeedImport());

	List* list = profile.GetUserlist()->GetList();
	ASSERT_EQ(list->CountItems(), 1004);
	Person* ala = profile.GetUserlist()->Find(1000002);
	ASSERT_NE(ala, nullptr);
	EXPECT_STREQ(ala->GetDisplay(), "Ala");
	Person* last = profile.GetUserlist()->Find(request.firstContact + 999);
	ASSERT_NE(last, nullptr);
	EXPECT_STREQ(last->GetDisplay(), (ProfileMaker::ContactName(999) + " "
		+ ProfileMaker::ContactSurname(999) + " 1000").c_str());
	EXPECT_EQ(last->GetStatus(), 1);
}


TEST(ProfileMakerTest, ConfigurationOpensTheProfileAtStart)
{
	SettingsFolder settings;
	ASSERT_TRUE(settings.IsValid());
	ProfileRequest request;
	request.hideAtStart = true;
	ASSERT_EQ(ProfileMaker(request).Write(), B_OK);

	BFile file((settings.Root() + "/OwlTalk/Config").c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	BMessage configuration;
	ASSERT_EQ(configuration.Unflatten(&file), B_OK);
	EXPECT_EQ(configuration.what, 0u);
	EXPECT_FALSE(configuration.GetBool("iFirstRun", true));
	EXPECT_TRUE(configuration.GetBool("iHideAtStart", false));
	EXPECT_STREQ(configuration.GetString("iLastProfile", ""), "Demo");
	// The fields in OwlTalk's own order.
	const char* fieldName = nullptr;
	type_code type;
	ASSERT_EQ(configuration.GetInfo(B_ANY_TYPE, 0, &fieldName, &type), B_OK);
	EXPECT_STREQ(fieldName, "iFirstRun");
	ASSERT_EQ(configuration.GetInfo(B_ANY_TYPE, 2, &fieldName, &type), B_OK);
	EXPECT_STREQ(fieldName, "iLastProfile");
}


TEST(ProfileMakerTest, NameThatIsNoFolderNameWritesNothing)
{
	SettingsFolder settings;
	ASSERT_TRUE(settings.IsValid());
	for (const char* name : {"", "..", "a/b"}) {
		ProfileRequest request;
		request.profileName = name;
		EXPECT_EQ(ProfileMaker(request).Write(), B_BAD_VALUE) << name;
	}
	BFile file((settings.Root() + "/OwlTalk/Config").c_str(), B_READ_ONLY);
	EXPECT_NE(file.InitCheck(), B_OK);
}


TEST(ProfileMakerTest, AccountFileGivesTheOnlineContactsTheirPresence)
{
	ProfileRequest request;
	request.contacts = 10;
	request.online = 4;
	ProfileMaker maker(request);
	GGAccountFile accounts;
	ASSERT_TRUE(accounts.Parse(maker.AccountsText())) << accounts.ErrorText();
	ASSERT_EQ(accounts.Accounts().size(), 5u);
	EXPECT_EQ(accounts.Accounts()[0].uin, request.uin);
	EXPECT_EQ(accounts.Accounts()[0].password, request.password);
	ASSERT_EQ(accounts.Presences().size(), 4u);
	for (uint32_t i = 0; i < 4; i++) {
		EXPECT_EQ(accounts.Presences()[i].uin, maker.ContactUIN(i));
		EXPECT_EQ(accounts.Presences()[i].status, 4u);
		EXPECT_EQ(accounts.Presences()[i].description, ProfileMaker::ContactDescription(i));
	}

	GGTestServer server;
	maker.Apply(server);
	EXPECT_TRUE(server.HasAccount(request.uin));
	EXPECT_EQ(server.Presence(maker.ContactUIN(3)).status, 4u);
	EXPECT_NE(server.Presence(maker.ContactUIN(4)).status, 4u);
}

}	// namespace
