// The message history with one million stored messages: opening a
// conversation of 100 000 lines, both to its first page loaded (the page of
// 50 lines the conversation window shows first) and, with the window, to
// its first frame drawn and handed to the display server (Qt's offscreen
// platform), a full-text search, storing one incoming message with its
// commit, and the size of the file per million messages.
//
// The million messages are written once per run, through the store itself,
// into the history of a profile in a temporary settings folder that goes
// when the run ends.

#include "history/HistoryStore.h"
#include "net/Network.h"
#include "ui/dialogs/ChatWindow.h"

#include "tests/platform/storage/TemporaryFolder.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <WindowTesting.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kMessages = 1000000;
constexpr int kLongConversation = 100000;
constexpr uint32 kLongContact = 4242;
constexpr uint32 kFirstContact = 10000;
constexpr uint32 kOtherContacts = 300;
constexpr int32 kFirstPage = 50;
constexpr bigtime_t kCommitTimeout = 60000000;

const char* const kWords[] = {
	"dzień", "dobry", "jutro", "spotkanie", "kawa", "żółw", "łódź", "gęś", "zajęcia",
	"praca", "wieczorem", "kino", "pociąg", "spóźniony", "źródło", "ćwiczenia", "mecz",
	"obiad", "świetnie", "dzięki", "pozdrawiam", "zadzwoń", "później", "wiadomość",
	"książka", "rower", "deszcz", "słońce", "weekend", "urlop", "ok", "tak", "nie"};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);


int64
FileSize(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 ? static_cast<int64>(info.st_size) : 0;
}


// The million messages, made at the first benchmark that asks.
class Fixture {
public:
	static Fixture& Get()
	{
		static Fixture fixture;
		return fixture;
	}

	HistoryStore& Store() { return *fStore; }
	const std::string& Path() const { return fPath; }

private:
	// The history of the profile "Ja" (TestOwner's).
	Fixture()
		:
		fPath(fFolder / "OwlTalk/Profiles/Ja/History.db")
	{
		setenv("XDG_CONFIG_HOME", fFolder.Path().c_str(), 1);
		mkdir((fFolder / "OwlTalk").c_str(), 0700);
		mkdir((fFolder / "OwlTalk/Profiles").c_str(), 0700);
		mkdir((fFolder / "OwlTalk/Profiles/Ja").c_str(), 0700);
		fStore = std::make_unique<HistoryStore>(fPath.c_str());
		uint32 random = 12345;
		int64 ticket = 0;
		for (int index = 0; index < kMessages; index++) {
			random = random * 1103515245u + 12345u;
			HistoryRecord record;
			// Every tenth message is the long conversation's.
			record.contact = index % 10 == 0
				? kLongContact : kFirstContact + (random >> 8) % kOtherContacts;
			record.direction = (random >> 4) & 1;
			record.timeSent = 1600000000 + index * 30;
			record.timeReceived = record.timeSent + 1;
			record.messageClass = record.direction == HistoryRecord::kIncoming ? 0x08 : 0;
			record.state = record.direction == HistoryRecord::kIncoming
				? HistoryRecord::kReceived : HistoryRecord::kDelivered;
			int words = 3 + static_cast<int>((random >> 12) % 8);
			for (int word = 0; word < words; word++) {
				random = random * 1103515245u + 12345u;
				if (word > 0)
					record.text += ' ';
				record.text += kWords[(random >> 16) % kWordCount];
			}
			ticket = fStore->Append(record);
			// Lets the writer take big batches without the queue growing
			// beyond what a run needs.
			if (index % 20000 == 19999)
				fStore->WaitUntilWritten(ticket, kCommitTimeout);
		}
		fStore->WaitUntilWritten(ticket, kCommitTimeout);
	}

	TemporaryFolder fFolder;
	std::string fPath;
	std::unique_ptr<HistoryStore> fStore;
};


void
BM_OpenConversationFirstPage(benchmark::State& state)
{
	HistoryStore& store = Fixture::Get().Store();
	for (auto _ : state) {
		std::vector<HistoryRecord> page = store.Page(kLongContact, 0, kFirstPage);
		benchmark::DoNotOptimize(page);
		if (page.size() != kFirstPage)
			state.SkipWithError("short page");
	}
}
BENCHMARK(BM_OpenConversationFirstPage)->Unit(benchmark::kMicrosecond);


// The conversation window for the contact of 100 000 lines, from its
// making (which reads the first page) to its first frame drawn and taken by
// the display server.
void
BM_OpenConversationWindowFirstFrame(benchmark::State& state)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
	Fixture::Get();
	TestOwner owner;
	owner.AddContact(kLongContact, "Zosia Żółw");
	Network* network = new Network(owner.GetProfile());
	RecordingLooper* controller = new RecordingLooper;
	for (auto _ : state) {
		ChatWindow* window = new ChatWindow(network, &owner, kLongContact);
		window->SetController(BMessenger(controller));
		window->Show();
		if (WindowTesting::WaitForIdle(window) != B_OK)
			state.SkipWithError("the window did not draw in time");
		state.PauseTiming();
		if (window->Lock())
			window->Quit();
		state.ResumeTiming();
	}
	if (network->Lock())
		network->Quit();
	controller->End();
}
BENCHMARK(BM_OpenConversationWindowFirstFrame)->Unit(benchmark::kMillisecond)
	->Iterations(30);


// Scrolling up: the page before a point deep in the conversation.
void
BM_OlderPage(benchmark::State& state)
{
	HistoryStore& store = Fixture::Get().Store();
	std::vector<HistoryRecord> newest = store.Page(kLongContact, 0, 1);
	int64 middle = newest.empty() ? 0 : newest[0].id / 2;
	for (auto _ : state) {
		std::vector<HistoryRecord> page = store.Page(kLongContact, middle, kFirstPage);
		benchmark::DoNotOptimize(page);
	}
}
BENCHMARK(BM_OlderPage)->Unit(benchmark::kMicrosecond);


// Opening the file of a million messages, as a profile opens (the quick
// check runs later, on the writer thread).
void
BM_OpenStore(benchmark::State& state)
{
	Fixture& fixture = Fixture::Get();
	TemporaryFolder folder;
	std::string copy = folder / "copy.db";
	std::string command = "cp '" + fixture.Path() + "' '" + copy + "' && cp '"
		+ fixture.Path() + "-wal' '" + copy + "-wal'";
	if (system(command.c_str()) != 0) {
		state.SkipWithError("cannot copy the fixture");
		return;
	}
	for (auto _ : state) {
		auto store = std::make_unique<HistoryStore>(copy.c_str());
		std::vector<HistoryRecord> page = store->Page(kLongContact, 0, kFirstPage);
		benchmark::DoNotOptimize(page);
		// Closing waits for the writer's check, which is not the opening.
		state.PauseTiming();
		store.reset();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->Iterations(3);


void
BM_SearchFullText(benchmark::State& state, const char* words)
{
	HistoryStore& store = Fixture::Get().Store();
	size_t found = 0;
	for (auto _ : state) {
		std::vector<HistoryRecord> records = store.Search(words, 100);
		found = records.size();
		benchmark::DoNotOptimize(records);
	}
	state.counters["found"] = static_cast<double>(found);
}
// A common word, a word in every tenth message written without its marks,
// two words together, and a word that is nowhere.
BENCHMARK_CAPTURE(BM_SearchFullText, common, "tak")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchFullText, without_marks, "zolw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchFullText, two_words, "lodz ges")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchFullText, prefix, "spo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchFullText, nowhere, "hipopotam")->Unit(benchmark::kMillisecond);


void
BM_StoreIncomingWithCommit(benchmark::State& state)
{
	HistoryStore& store = Fixture::Get().Store();
	int64 index = 0;
	for (auto _ : state) {
		HistoryRecord record;
		record.contact = kLongContact;
		record.timeSent = 1700000000 + index;
		record.timeReceived = record.timeSent;
		record.messageClass = 0x08;
		record.text = "nowa wiadomość numer " + std::to_string(index++);
		if (!store.WaitUntilWritten(store.Append(record), kCommitTimeout))
			state.SkipWithError("not committed");
	}
}
BENCHMARK(BM_StoreIncomingWithCommit)->Unit(benchmark::kMicrosecond);


// The file's size (with its journal, checkpointed) per million messages.
void
BM_DatabaseSize(benchmark::State& state)
{
	Fixture& fixture = Fixture::Get();
	int64 bytes = 0;
	for (auto _ : state) {
		bytes = FileSize(fixture.Path()) + FileSize(fixture.Path() + "-wal");
		benchmark::DoNotOptimize(bytes);
	}
	state.counters["bytes_per_million"] = static_cast<double>(bytes) * 1e6 / kMessages;
	state.counters["MB_per_million"] = static_cast<double>(bytes) / kMessages;
}
BENCHMARK(BM_DatabaseSize)->Iterations(1);

}	// namespace
