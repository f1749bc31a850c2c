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

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Any stat failure counts as absent; a folder counts as present just as a file does.
bool Exists(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0;
}


// Runs owltalk-makeprofile in `folder` with HOME at `home` and no
// XDG_CONFIG_HOME; its exit status (-1 when it did not end normally), and
// what it wrote in `output`.
int RunTool(const std::string& folder, const std::string& home,
	const std::vector<std::string>& arguments, std::string* output)
{
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0)
		return -1;
	// A failed fork also takes the parent's path: with no writer left the read ends at once, and
	// the check of `child` below gives -1.
	pid_t child = fork();
	if (child == 0) {
		// Both streams share one pipe, so a test finds the tool's message whichever stream it was
		// written to.
		dup2(pipeEnds[1], STDOUT_FILENO);
		dup2(pipeEnds[1], STDERR_FILENO);
		close(pipeEnds[0]);
		close(pipeEnds[1]);
		// _exit skips the exit handlers and stdio buffers inherited from the test process, which
		// must not run or be flushed twice. 127 stays apart from the 0 and 2 the tests expect of
		// the tool.
		if (chdir(folder.c_str()) != 0)
			_exit(127);
		setenv("HOME", home.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		std::vector<char*> argv = {const_cast<char*>(MAKEPROFILE_TOOL)};
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		execv(MAKEPROFILE_TOOL, argv.data());
		_exit(127);
	}
	// The parent's copy of the write end has to go first, or read would never report end of file
	// and the loop would hang.
	close(pipeEnds[1]);
	char buffer[4096];
	ssize_t count;
	// Draining the pipe before waitpid keeps a tool with much output from blocking on a full pipe
	// while the parent waits for it. Text is appended, so a caller that reuses `output` clears it
	// between runs.
	while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
		output->append(buffer, static_cast<size_t>(count));
	close(pipeEnds[0]);
	int status = 0;
	if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}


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
	// The 1000 generated contacts leave 4 of the 1004 for the demo ones.
	ASSERT_EQ(list->CountItems(), 1004);
	Person* ala = profile.GetUserlist()->Find(1000002);
	ASSERT_NE(ala, nullptr);
	EXPECT_STREQ(ala->GetDisplay(), "Ala");
	// Generated contacts are indexed from 0 but numbered from 1 in their display name, so index
	// 999 shows as 1000.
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
	// Each default differs from the expected value, so a missing field fails instead of passing by
	// its default.
	EXPECT_FALSE(configuration.GetBool("iFirstRun", true));
	EXPECT_TRUE(configuration.GetBool("iHideAtStart", false));
	EXPECT_STREQ(configuration.GetString("iLastProfile", ""), "Demo");
	// The fields in OwlTalk's own order.
	const char* fieldName = nullptr;
	type_code type;
	// With B_ANY_TYPE the index runs over fields of every type, so 0 and 2 check the first and
	// third positions in the message.
	ASSERT_EQ(configuration.GetInfo(B_ANY_TYPE, 0, &fieldName, &type), B_OK);
	EXPECT_STREQ(fieldName, "iFirstRun");
	ASSERT_EQ(configuration.GetInfo(B_ANY_TYPE, 2, &fieldName, &type), B_OK);
	EXPECT_STREQ(fieldName, "iLastProfile");
}


TEST(ProfileMakerTest, NameThatIsNoFolderNameWritesNothing)
{
	SettingsFolder settings;
	ASSERT_TRUE(settings.IsValid());
	// An empty name, the parent folder and a name with a separator. They share one settings
	// folder, so the single look for Config afterwards covers all three.
	for (const char* name : {"", "..", "a/b"}) {
		ProfileRequest request;
		request.profileName = name;
		EXPECT_EQ(ProfileMaker(request).Write(), B_BAD_VALUE) << name;
	}
	BFile file((settings.Root() + "/OwlTalk/Config").c_str(), B_READ_ONLY);
	EXPECT_NE(file.InitCheck(), B_OK);
}


TEST(ProfileMakerTest, OwnNumberAmongTheGeneratedContacts_IsRefusedAndWritesNothing)
{
	// The own account would be written twice to the server's account file,
	// the contact's line (password = number) last: the profile could not
	// log in.
	struct Case {
		uint32_t uin;
		bool refused;
	};
	const uint32_t first = 3000000;
	const uint32_t count = 50;
	// The generated numbers run from 3000000 to 3000049: both ends and one inside are refused,
	// while 2999999 and 3000050, just outside, are accepted.
	const Case cases[] = {
		{first, true}, {first + 7, true}, {first + count - 1, true},
		{first - 1, false}, {first + count, false},
	};
	for (const Case& test : cases) {
		// A new folder for each case, so that files left by an accepted one can't be mistaken for
		// the next one's.
		SettingsFolder settings;
		ASSERT_TRUE(settings.IsValid());
		ProfileRequest request;
		request.uin = test.uin;
		request.contacts = count;
		request.firstContact = first;
		// With everyone online, each generated contact gets an account line, which is where a
		// clash with the own number would show.
		request.online = count;
		std::string why;
		EXPECT_EQ(ProfileMaker(request).Check(&why), test.refused ? B_BAD_VALUE : B_OK)
			<< test.uin;
		EXPECT_EQ(ProfileMaker(request).Write(), test.refused ? B_BAD_VALUE : B_OK) << test.uin;
		EXPECT_EQ(Exists(settings.File("Demo", "Profile")), !test.refused) << test.uin;
		EXPECT_EQ(Exists(settings.Root() + "/OwlTalk/Config"), !test.refused) << test.uin;
		if (test.refused) {
			EXPECT_NE(why.find(std::to_string(test.uin)), std::string::npos) << why;
		} else {
			// One account line for the own number, with its password.
			GGAccountFile accounts;
			ASSERT_TRUE(accounts.Parse(ProfileMaker(request).AccountsText()));
			// Counts every match rather than stopping at the first, so a second line for the
			// number fails the test.
			int own = 0;
			for (const auto& account : accounts.Accounts()) {
				if (account.uin == test.uin) {
					own++;
					EXPECT_EQ(account.password, request.password);
				}
			}
			EXPECT_EQ(own, 1);
		}
	}
}


TEST(ProfileMakerTest, Tool_RefusesTheOverlapAndTakesARelativeSettingsFolderFromWhereItRuns)
{
	TemporaryFolder work;
	TemporaryFolder home;
	ASSERT_TRUE(work.IsValid() && home.IsValid());

	// A relative folder is the one in the working folder, not one in the
	// home folder's .config.
	std::string output;
	EXPECT_EQ(RunTool(work.Path(), home.Path(), {"--settings", "relative/settings", "--name",
		"Rel", "--contacts", "3"}, &output), 0) << output;
	EXPECT_TRUE(Exists(work / "relative/settings/OwlTalk/Profiles/Rel/Profile"));
	EXPECT_TRUE(Exists(work / "relative/settings/OwlTalk/Config"));
	EXPECT_FALSE(Exists(home / ".config/OwlTalk")) << output;

	// The own number among the contacts: a reason and a failure, and
	// nothing written (the account file neither).
	output.clear();
	// Status 2 tells the tool's refusal from the 127 of a tool that never started.
	EXPECT_EQ(RunTool(work.Path(), home.Path(), {"--settings", "overlap", "--uin", "2000001",
		"--contacts", "5", "--online", "5", "--accounts-out", "accounts.txt"}, &output), 2);
	EXPECT_NE(output.find("2000001"), std::string::npos) << output;
	EXPECT_FALSE(Exists(work / "overlap/OwlTalk"));
	EXPECT_FALSE(Exists(work / "accounts.txt"));
}


TEST(ProfileMakerTest, AccountFileGivesTheOnlineContactsTheirPresence)
{
	ProfileRequest request;
	request.contacts = 10;
	request.online = 4;
	ProfileMaker maker(request);
	GGAccountFile accounts;
	ASSERT_TRUE(accounts.Parse(maker.AccountsText())) << accounts.ErrorText();
	// The own account and the 4 online contacts; the other 6 of the 10 get no account line.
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
	// Index 3 is the last online contact and index 4 the first offline one, so the pair pins the
	// limit of 4.
	EXPECT_EQ(server.Presence(maker.ContactUIN(3)).status, 4u);
	EXPECT_NE(server.Presence(maker.ContactUIN(4)).status, 4u);
}

}	// namespace
