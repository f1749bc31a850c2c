// The OwlTalk application object with a real settings folder in a temporary
// directory: start-up decisions, the configuration file and the quit.

#include "catalogue/Messages.h"
#include "app/OwlTalk.h"

#include <File.h>
#include <Message.h>
#include <MessageQueue.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;

namespace {

// Points XDG_CONFIG_HOME at a fresh temporary directory for as long as the object lives, so an
// OwlTalk constructed meanwhile reads and writes its settings there. In a test it has to be
// declared before the application object: destruction runs in reverse, so the application is gone
// before its folder is removed.
class SettingsFolder {
public:
	SettingsFolder()
	{
		// mkdtemp overwrites the six X's in place, so this must be a writable array, not a pointer
		// to a literal.
		char pattern[] = "/tmp/owltalk-app-XXXXXX";
		fRoot = mkdtemp(pattern);
		// The final 1 replaces a value already in the environment; with 0 an inherited one would
		// stay and the test would work in that folder.
		setenv("XDG_CONFIG_HOME", fRoot.c_str(), 1);
	}
	~SettingsFolder()
	{
		// With an error_code, remove_all reports a failure there instead of throwing, and an
		// exception leaving a destructor would end the whole test program.
		std::error_code ignored;
		std::filesystem::remove_all(fRoot, ignored);
		unsetenv("XDG_CONFIG_HOME");
	}

	// Only builds the path. The folder does not exist until one of the writers below or the
	// application makes it, and the EmptySettingsFolder tests rely on that.
	std::string Product() const { return fRoot + "/OwlTalk"; }
	std::string Configuration() const { return Product() + "/Config"; }

	// The ASSERT macros return from the function they stand in, so this has to return void. A
	// failure here marks the test as failed, but the caller still goes on.
	void WriteConfiguration(const BMessage& message) const
	{
		std::filesystem::create_directories(Product());
		// B_ERASE_FILE cuts an existing file to nothing first, so a shorter message leaves no tail
		// of a longer one behind it.
		BFile file(Configuration().c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(message.Flatten(&file), B_OK);
	}

	// Writes content that need not be a flattened message. An empty string still leaves a file of
	// zero bytes, which is a different case from no file: the first is set aside, the second is
	// not.
	void WriteBytes(const std::string& bytes) const
	{
		std::filesystem::create_directories(Product());
		FILE* file = std::fopen(Configuration().c_str(), "wb");
		std::fwrite(bytes.data(), 1, bytes.size(), file);
		std::fclose(file);
	}

	// False both when the file cannot be opened and when its bytes are no flattened message; the
	// && keeps Unflatten away from a file that did not open.
	bool ReadConfiguration(BMessage* message) const
	{
		BFile file(Configuration().c_str(), B_READ_ONLY);
		return file.InitCheck() == B_OK && message->Unflatten(&file) == B_OK;
	}

	// Names only, one level deep. The set makes comparisons independent of directory order, and a
	// leftover temporary file would show up as an extra name. The folder must exist, since the
	// iterator throws otherwise.
	std::set<std::string> ProductEntries() const
	{
		std::set<std::string> names;
		for (const auto& entry : std::filesystem::directory_iterator(Product()))
			names.insert(entry.path().filename().string());
		return names;
	}

private:
	std::string fRoot;
};

// Looks at the head of the queue without taking the message out, so it tells something only before
// Run() starts to drain it. An empty queue gives 0, which is neither of the two start codes.
uint32 QueuedStartMessage(OwlTalk& app)
{
	// The cast picks the FindMessage that takes an index, not the one that searches for a `what`
	// code.
	BMessage* first = app.MessageQueue()->FindMessage(static_cast<int32>(0));
	return first != nullptr ? first->what : 0;
}

}  // namespace

// One row of the start-up table: `prepare` fills the settings folder before the application is
// constructed, and the other fields are what must come out. `name` becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct StartCase {
	const char* name;
	std::function<void(const SettingsFolder&)> prepare;
	bool firstRun;
	const char* lastProfile;
	bool hideAtStart;
	// The configuration is there but cannot be read: it is set aside.
	bool setAside = false;
};

// The local calendar date as it ends the name of a file set aside. Its ten characters and the
// terminator fit in the 16 of the buffer.
std::string Today()
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char date[16];
	strftime(date, sizeof(date), "%Y-%m-%d", &local);
	return date;
}

class OwlTalkStart : public ::testing::TestWithParam<StartCase> {};

// Run() is not called: the constructor alone reads the configuration, decides and posts the start
// message. That is why exactly one message is expected in the queue, and why the trace can be
// compared as a whole.
TEST_P(OwlTalkStart, DecidesFromTheConfiguration)
{
	const StartCase& row = GetParam();
	SettingsFolder settings;
	row.prepare(settings);

	testing::internal::CaptureStderr();
	OwlTalk app;
	std::string traces = testing::internal::GetCapturedStderr();
	ASSERT_EQ(app.InitCheck(), B_OK);

	EXPECT_EQ(app.FirstRun(), row.firstRun);
	ASSERT_NE(app.LastProfile(), nullptr);
	EXPECT_STREQ(app.LastProfile()->String(), row.lastProfile);
	EXPECT_EQ(app.HideAtStart(), row.hideAtStart);
	EXPECT_EQ(app.GetMainWindow(), nullptr);
	EXPECT_EQ(app.GetDebugWindow(), nullptr);
	EXPECT_EQ(app.ConfigurationPath(), settings.Configuration());
	EXPECT_TRUE(std::filesystem::is_directory(settings.Product() + "/Profiles"));
	EXPECT_EQ(app.MessageQueue()->CountMessages(), 1);

	std::string loading = "Loading configuration from " + settings.Configuration() + "\n";
	std::string setAside = settings.Configuration() + ".damaged-" + Today();
	EXPECT_EQ(std::filesystem::exists(setAside), row.setAside);
	if (row.setAside) {
		// Set aside, and the user told so (a notice: standard error here).
		loading += settings.Configuration() + " set aside as " + setAside + "\n";
		// rfind from position 0 can match only at the very start, so this asks whether the trace
		// begins with `loading`.
		EXPECT_EQ(traces.rfind(loading, 0), 0u) << traces;
		size_t told = traces.find("\n", loading.size());
		ASSERT_NE(told, std::string::npos) << traces;
		EXPECT_NE(traces.find("could not be read", loading.size()), std::string::npos) << traces;
		// Cuts out the notice with its newline, so that the comparisons below serve every row
		// alike. If `loading` has 100 characters and the notice's newline is at 149, then 149 + 1
		// - 100 = 50 characters go.
		traces.erase(loading.size(), told + 1 - loading.size());
	}
	if (row.firstRun) {
		EXPECT_EQ(QueuedStartMessage(app), static_cast<uint32>(OPEN_PROFILE_WIZARD));
		EXPECT_EQ(traces, loading + "First run, starting Profile Wizard...\n");
	} else {
		EXPECT_EQ(QueuedStartMessage(app), static_cast<uint32>(CONFIG_OK));
		EXPECT_EQ(traces, loading + "Configuration OK.\n");
	}
}

// The rows cover three situations. With no file, the defaults hold: first run, not hidden, no last
// profile. In a readable file, each missing or wrongly typed key falls back to its own default
// while the others count. An unreadable one is set aside, and then the presence of profiles
// decides whether it is a first run.
INSTANTIATE_TEST_SUITE_P(Configurations, OwlTalkStart, ::testing::Values(
	StartCase{"EmptySettingsFolder", [](const SettingsFolder&) {}, true, "", false},
	StartCase{"EveryKey", [](const SettingsFolder& s) {
		BMessage m(0);
		m.AddBool("iFirstRun", false);
		m.AddBool("iHideAtStart", true);
		m.AddString("iLastProfile", "Domowy");
		s.WriteConfiguration(m);
	}, false, "Domowy", true},
	StartCase{"FirstRunFalseAndLastProfile", [](const SettingsFolder& s) {
		BMessage m(0);
		m.AddBool("iFirstRun", false);
		m.AddString("iLastProfile", "Praca");
		s.WriteConfiguration(m);
	}, false, "Praca", false},
	StartCase{"LastProfileWithoutFirstRun", [](const SettingsFolder& s) {
		BMessage m(0);
		// A last profile alone does not end the first run; only an explicit false in iFirstRun
		// does, and the name is still read.
		m.AddString("iLastProfile", "Praca");
		s.WriteConfiguration(m);
	}, true, "Praca", false},
	StartCase{"OnlyFirstRunFalse", [](const SettingsFolder& s) {
		BMessage m(0);
		m.AddBool("iFirstRun", false);
		s.WriteConfiguration(m);
	}, false, "", false},
	StartCase{"OnlyHideAtStart", [](const SettingsFolder& s) {
		BMessage m(0);
		m.AddBool("iHideAtStart", true);
		s.WriteConfiguration(m);
	}, true, "", true},
	StartCase{"KeysOfTheWrongType", [](const SettingsFolder& s) {
		BMessage m(0);
		// The numbers are chosen to tell ignoring from converting: 0 taken as a bool would mean no
		// first run and 1 would mean hidden, yet the row expects the defaults true and false.
		m.AddInt32("iFirstRun", 0);
		m.AddInt32("iHideAtStart", 1);
		m.AddInt32("iLastProfile", 5);
		s.WriteConfiguration(m);
	}, true, "", false},
	StartCase{"EmptyFile", [](const SettingsFolder& s) { s.WriteBytes(""); }, true, "", false,
		true},
	StartCase{"NotAMessage", [](const SettingsFolder& s) {
		s.WriteBytes("iFirstRun=false\niLastProfile=Domowy\n");
	}, true, "", false, true},
	// With profiles to offer, a configuration lost is no first run: the
	// chooser comes (the last profile is unknown).
	StartCase{"NotAMessageWithProfiles", [](const SettingsFolder& s) {
		std::filesystem::create_directories(s.Product() + "/Profiles/Domowy");
		s.WriteBytes("iFirstRun=false\niLastProfile=Domowy\n");
	}, false, "", false, true},
	StartCase{"AFolderInItsPlace", [](const SettingsFolder& s) {
		// Creating "inside" makes Config itself a folder, and one that is not empty.
		std::filesystem::create_directories(s.Configuration() + "/inside");
	}, true, "", false, true},
	StartCase{"ProfilesButNoConfiguration", [](const SettingsFolder& s) {
		// Unlike the damaged file above, a missing one counts as a first run even though a profile
		// folder exists.
		std::filesystem::create_directories(s.Product() + "/Profiles/Domowy");
	}, true, "", false}),
	[](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// The constructor makes both folders, without Run().
TEST(OwlTalkTest, EmptySettingsFolder_MakesPrivateFolders)
{
	SettingsFolder settings;
	testing::internal::CaptureStderr();
	OwlTalk app;
	testing::internal::GetCapturedStderr();
	struct stat status;
	ASSERT_EQ(stat(settings.Product().c_str(), &status), 0);
	// The mask drops the file type bits and leaves the permissions. A folder made with 0777 under
	// a umask of 022 would come out as 0755 and fail here.
	EXPECT_EQ(status.st_mode & 0777, 0700u);
	ASSERT_EQ(stat((settings.Product() + "/Profiles").c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 0777, 0700u);
	// Reading creates no configuration; only quitting writes one.
	EXPECT_FALSE(std::filesystem::exists(settings.Configuration()));
}

// A full round from file to members to file. The extra key iUnknown must not survive, so the file
// has to be written from the known settings and not by changing the message that was read.
TEST(OwlTalkTest, Quit_WritesTheConfigurationInItsKeyOrder)
{
	SettingsFolder settings;
	BMessage previous(0);
	previous.AddBool("iFirstRun", false);
	previous.AddBool("iHideAtStart", true);
	previous.AddString("iLastProfile", "Domowy");
	previous.AddString("iUnknown", "dropped");
	settings.WriteConfiguration(previous);

	testing::internal::CaptureStderr();
	{
		OwlTalk app;
		Watchdog watchdog(20, "OwlTalk run");
		// The constructor has already queued the start message, so this one stands behind it:
		// CONFIG_OK is handled first, then the quit makes Run() return.
		app.PostMessage(B_QUIT_REQUESTED);
		app.Run();
	}
	std::string traces = testing::internal::GetCapturedStderr();
	EXPECT_NE(traces.find("OwlTalk::ReadyToRun()\n"), std::string::npos);
	EXPECT_NE(traces.find("OwlTalk::MessageReceived( CONFIG_OK )\n"), std::string::npos);
	// Both lines are in one string, so the icon must be removed directly before the saving begins,
	// with no trace between.
	EXPECT_NE(traces.find("OwlTalk::DelDeskbarIcon()\nSaving configuration to "
		+ settings.Configuration() + "\n"), std::string::npos);

	BMessage saved;
	ASSERT_TRUE(settings.ReadConfiguration(&saved));
	EXPECT_EQ(saved.what, 0u);
	const char* names[] = {"iFirstRun", "iHideAtStart", "iLastProfile"};
	const type_code types[] = {B_BOOL_TYPE, B_BOOL_TYPE, B_STRING_TYPE};
	// Needed beside the loop, which looks at the first three names only and would not notice a
	// fourth.
	EXPECT_EQ(saved.CountNames(B_ANY_TYPE), 3);
	for (int32 i = 0; i < 3; i++) {
		const char* name = nullptr;
		type_code type = 0;
		ASSERT_EQ(saved.GetInfo(B_ANY_TYPE, i, &name, &type), B_OK);
		EXPECT_STREQ(name, names[i]);
		EXPECT_EQ(type, types[i]);
	}
	// For the two bools the fallback is the opposite of the expected value, so a missing key fails
	// the test instead of passing by default.
	EXPECT_FALSE(saved.GetBool("iFirstRun", true));
	EXPECT_TRUE(saved.GetBool("iHideAtStart", false));
	EXPECT_STREQ(saved.GetString("iLastProfile", ""), "Domowy");
	// Replaced through a temporary file that is gone afterwards.
	EXPECT_EQ(settings.ProductEntries(), (std::set<std::string>{"Config", "Profiles"}));
}

// The queue holds OPEN_PROFILE_WIZARD from the constructor, then PROFILE_CREATED, then OWLT_QUIT,
// and the trace must follow that order. Creating the profile has to clear the first run and store
// the name, which the file and a second application then show.
TEST(OwlTalkTest, ProfileCreated_IsRememberedAtTheNextQuit)
{
	SettingsFolder settings;
	testing::internal::CaptureStderr();
	{
		OwlTalk app;
		Watchdog watchdog(20, "OwlTalk run");
		ASSERT_TRUE(app.FirstRun());
		BMessage created(PROFILE_CREATED);
		created.AddString("ProfileName", "Nowy");
		app.PostMessage(&created);
		app.PostMessage(OWLT_QUIT);
		app.Run();
	}
	std::string traces = testing::internal::GetCapturedStderr();
	size_t created = traces.find("OwlTalk::MessageReceived( OPEN_PROFILE_WIZARD )\n"
		"OwlTalk::MessageReceived( PROFILE_CREATED )\n"
		"OwlTalk::AddDeskbarIcon()\n");
	EXPECT_NE(created, std::string::npos) << traces;
	size_t last = traces.find("Setting last profile to Nowy\n");
	EXPECT_GT(last, created) << traces;
	// Also covers a missing profile line: `last` is then npos, the largest size_t, which passes
	// the comparison above, but a search starting there finds nothing.
	EXPECT_NE(traces.find("OwlTalk::MessageReceived( OWLT_QUIT )\n", last),
		std::string::npos) << traces;

	BMessage saved;
	ASSERT_TRUE(settings.ReadConfiguration(&saved));
	EXPECT_FALSE(saved.GetBool("iFirstRun", true));
	EXPECT_STREQ(saved.GetString("iLastProfile", ""), "Nowy");

	// The next start opens that profile.
	testing::internal::CaptureStderr();
	// Constructed only after the block above has destroyed the first one, as a process can have
	// just one BApplication at a time.
	OwlTalk next;
	testing::internal::GetCapturedStderr();
	EXPECT_FALSE(next.FirstRun());
	EXPECT_STREQ(next.LastProfile()->String(), "Nowy");
	EXPECT_EQ(QueuedStartMessage(next), static_cast<uint32>(CONFIG_OK));
}

TEST(OwlTalkTest, AFolderInThePlaceOfTheConfiguration_IsKeptAndANewOneWritten)
{
	SettingsFolder settings;
	// A file cannot be renamed over a folder, so the quit can write Config only if start-up has
	// moved this one out of the way.
	std::filesystem::create_directories(settings.Configuration() + "/blocked");
	testing::internal::CaptureStderr();
	{
		OwlTalk app;
		Watchdog watchdog(20, "OwlTalk run");
		EXPECT_TRUE(app.FirstRun());
		app.PostMessage(B_QUIT_REQUESTED);
		app.Run();
	}
	testing::internal::GetCapturedStderr();
	std::string setAside = "Config.damaged-" + Today();
	// Finding "blocked" under the new name shows that the folder was moved with its content, not
	// replaced by an empty one.
	EXPECT_TRUE(std::filesystem::is_directory(settings.Product() + "/" + setAside + "/blocked"));
	EXPECT_EQ(settings.ProductEntries(),
		(std::set<std::string>{"Config", setAside, "Profiles"}));
	BMessage saved;
	EXPECT_TRUE(settings.ReadConfiguration(&saved));
}

// The disk is "full" for files over a few bytes (RLIMIT_FSIZE: the write
// fails with EFBIG, as it would with ENOSPC): the quit goes on, says why,
// and the old configuration stays whole.
TEST(OwlTalkTest, QuitWithAnUnwritableConfiguration_SaysWhyAndKeepsTheOldOne)
{
	SettingsFolder settings;
	BMessage old(0);
	old.AddBool("iFirstRun", false);
	old.AddString("iLastProfile", "Stary");
	settings.WriteConfiguration(old);
	std::ifstream before(settings.Configuration(), std::ios::binary);
	std::string oldBytes((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());

	struct rlimit limit;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
	struct sigaction ignore = {};
	struct sigaction previous = {};
	// Writing past the limit also raises SIGXFSZ, whose default action kills the process. Ignored,
	// it leaves write() to fail with EFBIG, which is the case wanted here.
	ignore.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
	std::string traces;
	{
		// Constructed before the limit is lowered, so that only the run and its quit work on the
		// "full" disk.
		OwlTalk app;
		Watchdog watchdog(20, "OwlTalk run");
		app.PostMessage(B_QUIT_REQUESTED);
		// The traces go to a pipe: a file would be cut short by the limit.
		int pipeFds[2];
		ASSERT_EQ(pipe(pipeFds), 0);
		// Sends out what stderr still buffers before the descriptor changes, so that it does not
		// land in the pipe.
		fflush(stderr);
		int savedError = dup(STDERR_FILENO);
		dup2(pipeFds[1], STDERR_FILENO);
		// Descriptor 2 is now this process's only write end, so putting the old one back later
		// closes it. Nothing reads while Run() works, so the traces have to fit in the pipe's
		// buffer.
		close(pipeFds[1]);
		// Only the soft limit drops to 16 bytes. The hard one keeps its value, because an ordinary
		// process could not raise it again to restore the old state.
		struct rlimit full = {16, limit.rlim_max};
		setrlimit(RLIMIT_FSIZE, &full);
		app.Run();
		setrlimit(RLIMIT_FSIZE, &limit);
		fflush(stderr);
		dup2(savedError, STDERR_FILENO);
		close(savedError);
		char buffer[4096];
		ssize_t count;
		// Without blocking, read() ends the loop once the pipe is empty, even if some other copy
		// of the write end were still open.
		fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
		while ((count = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
			traces.append(buffer, static_cast<size_t>(count));
		close(pipeFds[0]);
	}
	sigaction(SIGXFSZ, &previous, nullptr);
	EXPECT_NE(traces.find("OwlTalk's settings could not be saved to " + settings.Configuration()
		+ ": File too large. The file saved before is kept as it was."), std::string::npos)
		<< traces;
	std::ifstream after(settings.Configuration(), std::ios::binary);
	std::string newBytes((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
	// The same bytes, not just the same settings: the failed write must not have touched the old
	// file. The entries checked next show that no half-written temporary file stays either.
	EXPECT_EQ(newBytes, oldBytes);
	EXPECT_EQ(settings.ProductEntries(), (std::set<std::string>{"Config", "Profiles"}));
}

// SET_AVAIL and GOT_MESSAGE must leave no trace line while PROFILE_SELECT must leave one, and none
// of the posted codes may alter the first run or the last profile.
TEST(OwlTalkTest, UnhandledAndPassedOnCodes_ChangeNothing)
{
	SettingsFolder settings;
	testing::internal::CaptureStderr();
	{
		OwlTalk app;
		Watchdog watchdog(20, "OwlTalk run");
		app.PostMessage(SET_AVAIL);      // for the main window: none exists
		app.PostMessage(GOT_MESSAGE);    // for the controller: none exists
		app.PostMessage('zzzz');         // not ours at all
		app.PostMessage(PROFILE_SELECT);
		app.PostMessage(B_QUIT_REQUESTED);
		app.Run();
		EXPECT_TRUE(app.FirstRun());
		EXPECT_STREQ(app.LastProfile()->String(), "");
	}
	std::string traces = testing::internal::GetCapturedStderr();
	EXPECT_EQ(traces.find("SET_AVAIL"), std::string::npos);
	EXPECT_EQ(traces.find("GOT_MESSAGE"), std::string::npos);
	EXPECT_NE(traces.find("OwlTalk::MessageReceived( PROFILE_SELECT )\n"), std::string::npos);
}

// Every code of the catalogue: the constant, the four characters it
// travels as (to the replicant in another process too), and the name the
// trace lines spell.
struct CatalogueRow {
	// `characters` repeats by hand what the header defines, so changing a code's value there fails
	// a test instead of quietly altering what is sent.
	uint32 constant;
	const char* characters;
	const char* name;
};

// The order of the rows does not matter, but their number does: the last test expects every row
// except B_QUIT_REQUESTED to come from the header, so a second row from elsewhere would break its
// count.
const CatalogueRow kCatalogue[] = {
	{GOT_MESSAGE, "0000", "GOT_MESSAGE"},
	{ADD_HANDLER, "0002", "ADD_HANDLER"},
	{DEL_HANDLER, "0003", "DEL_HANDLER"},
	{DO_LOGIN, "0007", "DO_LOGIN"},
	{DO_LOGOUT, "0008", "DO_LOGOUT"},
	{RECONNECT, "0001", "RECONNECT"},
	{ADD_BUDDY, "0009", "ADD_BUDDY"},
	{DEL_BUDDY, "0010", "DEL_BUDDY"},
	{OPEN_MESSAGE, "0011", "OPEN_MESSAGE"},
	{SEND_MESSAGE, "0012", "SEND_MESSAGE"},
	{CLOSE_MESSAGE, "0013", "CLOSE_MESSAGE"},
	{SET_PROTOCOL_DEBUG, "0230", "SET_PROTOCOL_DEBUG"},
	{UPDATE_STATUS, "0004", "UPDATE_STATUS"},
	{UPDATE_LIST, "0005", "UPDATE_LIST"},
	{SET_CONN_DESCRIPTION, "0200", "SET_CONN_DESCRIPTION"},
	{OTDESKBAR_CHSTATE, "0036", "OTDESKBAR_CHSTATE"},
	{PROFILE_CHANGED, "0210", "PROFILE_CHANGED"},
	{SHOW_MESSAGE, "0006", "SHOW_MESSAGE"},
	{SAY_MESSAGE, "0018", "SAY_MESSAGE"},
	{MESSAGE_NOT_SENT, "0201", "MESSAGE_NOT_SENT"},
	{OWLT_PREFERENCES, "0014", "OWLT_PREFERENCES"},
	{OWLT_ABOUT, "0015", "OWLT_ABOUT"},
	{OWLT_PERSON_SELECTED, "0016", "OWLT_PERSON_SELECTED"},
	{OWLT_PERSON_ACTION, "0017", "OWLT_PERSON_ACTION"},
	{SET_AVAIL, "0019", "SET_AVAIL"},
	{SET_BRB, "0020", "SET_BRB"},
	{SET_INVIS, "0021", "SET_INVIS"},
	{SET_NOT_AVAIL, "0022", "SET_NOT_AVAIL"},
	{SET_DESCRIPTION, "0023", "SET_DESCRIPTION"},
	{OWLT_IMPORT_LIST, "0024", "OWLT_IMPORT_LIST"},
	{OWLT_EXPORT_LIST, "0025", "OWLT_EXPORT_LIST"},
	{OWLT_QUIT, "0026", "OWLT_QUIT"},
	{PREFERENCES_SWITCH, "0030", "PREFERENCES_SWITCH"},
	{SHOW_MAIN_WINDOW, "0035", "SHOW_MAIN_WINDOW"},
	{CHANGE_DESCRIPTION, "0039", "CHANGE_DESCRIPTION"},
	{PROFILE_SWITCH, "0095", "PROFILE_SWITCH"},
	{CLOSE_MAIN_WINDOW, "0096", "CLOSE_MAIN_WINDOW"},
	{BUDDY_EDIT, "0100", "BUDDY_EDIT"},
	{PROFILE_CREATED, "0032", "PROFILE_CREATED"},
	{OPEN_PROFILE_WIZARD, "0033", "OPEN_PROFILE_WIZARD"},
	{CONFIG_OK, "0034", "CONFIG_OK"},
	{ADD_MESSENGER, "0037", "ADD_MESSENGER"},
	{PROFILE_SELECTED, "0090", "PROFILE_SELECTED"},
	{PROFILE_NOT_SELECTED, "0091", "PROFILE_NOT_SELECTED"},
	{PROFILE_SELECT, "0092", "PROFILE_SELECT"},
	{PREFERENCES_OK, "0028", "PREFERENCES_OK"},
	{PREFERENCES_CANCEL, "0029", "PREFERENCES_CANCEL"},
	{DESCRIPTION_CHANGE, "0040", "DESCRIPTION_CHANGE"},
	{DESCRIPTION_CANCEL, "0041", "DESCRIPTION_CANCEL"},
	{BUDDY_EDIT_OK, "0101", "BUDDY_EDIT_OK"},
	{BUDDY_EDIT_CANCEL, "0102", "BUDDY_EDIT_CANCEL"},
	{WIZARD_BACK1, "gba1", "WIZARD_BACK1"},
	{WIZARD_BACK2, "gba2", "WIZARD_BACK2"},
	{WIZARD_BACK3, "gba3", "WIZARD_BACK3"},
	{WIZARD_BACK4, "gba4", "WIZARD_BACK4"},
	{WIZARD_NEXT1, "gne1", "WIZARD_NEXT1"},
	{WIZARD_NEXT2, "gne2", "WIZARD_NEXT2"},
	{WIZARD_NEXT3, "gne3", "WIZARD_NEXT3"},
	{WIZARD_NEXT4, "gne4", "WIZARD_NEXT4"},
	{WIZARD_CANCEL, "goca", "WIZARD_CANCEL"},
	{UNREAD_CHANGED, "0901", "UNREAD_CHANGED"},
	{OPEN_UNREAD, "0902", "OPEN_UNREAD"},
	{TYPING_NOTICE, "0400", "TYPING_NOTICE"},
	{PEER_TYPING, "0401", "PEER_TYPING"},
	{TYPING_TIMER, "0402", "TYPING_TIMER"},
	{SAY_CHANGED, "0403", "SAY_CHANGED"},
	{RECONNECT_TICK, "0404", "RECONNECT_TICK"},
	{ADD_CONTACT, "0500", "ADD_CONTACT"},
	{CONTACT_ADDED, "0501", "CONTACT_ADDED"},
	{DELETE_CONTACT, "0502", "DELETE_CONTACT"},
	{WRITE_TO_NUMBER, "0503", "WRITE_TO_NUMBER"},
	{IMPORT_REVIEW, "0504", "IMPORT_REVIEW"},
	{IMPORT_ACCEPT, "0505", "IMPORT_ACCEPT"},
	{CONTACT_LIST_CHANGED, "0506", "CONTACT_LIST_CHANGED"},
	{OWLT_SHOW_OFFLINE, "0600", "OWLT_SHOW_OFFLINE"},
	{OPEN_HISTORY, "0701", "OPEN_HISTORY"},
	{HISTORY_SEARCH, "0702", "HISTORY_SEARCH"},
	{HISTORY_SELECT, "0703", "HISTORY_SELECT"},
	{HISTORY_DELETE, "0704", "HISTORY_DELETE"},
	{HISTORY_DELETE_CONFIRMED, "0705", "HISTORY_DELETE_CONFIRMED"},
	{HISTORY_WRITTEN, "0706", "HISTORY_WRITTEN"},
	{HISTORY_STORED_MESSAGE, "0707", "HISTORY_STORED_MESSAGE"},
	{HISTORY_STORED_SEND, "0708", "HISTORY_STORED_SEND"},
	{OUTBOX_FLUSH, "1100", "OUTBOX_FLUSH"},
	{OUTBOX_SEND, "1101", "OUTBOX_SEND"},
	{LINE_STATE, "1102", "LINE_STATE"},
	{OUTBOX_TAKE_BACK, "1103", "OUTBOX_TAKE_BACK"},
	{MESSAGE_ACKED, "1104", "MESSAGE_ACKED"},
	{B_QUIT_REQUESTED, "_QRQ", "B_QUIT_REQUESTED"},
};

// Packs the characters with the first in the highest byte: "0004" grows from 0x30 through 0x3030
// and 0x303030 to 0x30303034. The cast to uint8 keeps a negative char from setting the bits above
// it. Beyond four characters the first ones are shifted out, so callers pass exactly four.
uint32 CodeOf(const std::string& characters)
{
	uint32 code = 0;
	for (char c : characters)
		code = (code << 8) | static_cast<uint8>(c);
	return code;
}

TEST(MessagesTest, EveryCodeHasItsValueAndTheNameTracesSpell)
{
	std::set<uint32> codes;
	for (const CatalogueRow& row : kCatalogue) {
		SCOPED_TRACE(row.name);
		ASSERT_EQ(std::strlen(row.characters), 4u);
		EXPECT_EQ(row.constant, CodeOf(row.characters));
		EXPECT_STREQ(MessageName(row.constant), row.name);
		// insert() gives false in `second` when the code is already in the set, so two names
		// sharing one value are caught here.
		EXPECT_TRUE(codes.insert(row.constant).second) << "code used twice";
	}
	// A code outside the catalogue gives a null pointer, not a substitute text, so a caller has to
	// check before printing.
	EXPECT_EQ(MessageName('zzzz'), nullptr);
	EXPECT_EQ(MessageName(0), nullptr);
	// Written as a number to pin the byte order without the help of CodeOf, since the value of a
	// four-character literal is left to the compiler.
	EXPECT_EQ(static_cast<uint32>(UPDATE_STATUS), 0x30303034u);
}

// A code added to the header gets a trace name and a row above: read the
// header's own definitions and check each one.
TEST(MessagesTest, EveryCodeTheHeaderDefinesIsNamedAndListed)
{
	const char* root = std::getenv("OWLTALK_SOURCE_DIR");
	// Without the variable the root is found from this source file: the three parent_path() steps
	// go from tests/app/OwlTalkTest.cpp to tests/app, to tests and to the root. Moving this file
	// to another depth means changing their number.
	std::filesystem::path header = root != nullptr
		? std::filesystem::path(root) / "catalogue" / "Messages.h"
		: std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "catalogue"
			/ "Messages.h";
	std::ifstream file(header);
	ASSERT_TRUE(file.is_open()) << header;
	// Takes one definition per line, with its comma: "ADD_BUDDY = '0009'," yields the name
	// ADD_BUDDY and the characters 0009. A definition laid out otherwise, even a last one lacking
	// the comma, is skipped and shows only in the count at the end.
	const std::regex definition("^\\s*([A-Z][A-Z0-9_]*)\\s*=\\s*'(.{4})',");
	std::string line;
	int defined = 0;
	while (std::getline(file, line)) {
		std::smatch match;
		if (!std::regex_search(line, match, definition))
			continue;
		defined++;
		std::string name = match[1];
		uint32 code = CodeOf(match[2]);
		SCOPED_TRACE(name);
		EXPECT_STREQ(MessageName(code), name.c_str());
		bool listed = false;
		// Name and code must match in the same row; a name listed with another code does not
		// count.
		for (const CatalogueRow& row : kCatalogue)
			listed = listed || (row.name == name && row.constant == code);
		EXPECT_TRUE(listed) << "not in the catalogue table with that code";
	}
	// Every row but the platform's own quit code is defined there (and a
	// reading that found nothing would have checked nothing).
	EXPECT_EQ(defined, static_cast<int>(std::size(kCatalogue)) - 1);
}
