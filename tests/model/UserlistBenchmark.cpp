// Reading and writing a 10 000-contact "Userlist", Set on a 10 000-line
// server text, and Find over 10 000 contacts.

#include "model/Person.h"
#include "model/Userlist.h"

#include "SettingsFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The numbers run from 1000000 to 1009999, so a lookup of 42 is sure to miss.
constexpr uint32 kContacts = 10000;
constexpr uint32 kFirstUin = 1000000;

void Fill(Userlist& userlist)
{
	for (uint32 i = 0; i < kContacts; i++) {
		std::string number = std::to_string(i);
		userlist.Add(kFirstUin + i, ("Imię" + number).c_str(), ("Nazwisko" + number).c_str(),
			("nick" + number).c_str(), ("Kontakt " + number).c_str(),
			("+48 600 " + number).c_str(), ("osoba" + number + "@example.pl").c_str());
	}
}

// Builds the server text with Dump, whose line format Set also reads. The caller owns the dumped
// buffer and releases it with free, so the text is copied first.
std::string ServerText()
{
	Userlist userlist;
	Fill(userlist);
	char* dump = userlist.Dump();
	std::string text = dump;
	free(dump);
	return text;
}

// Set() traces every call; keep the benchmark's output readable.
class QuietStderr {
public:
	// If the sink cannot be opened, stderr stays as it was and the trace is simply shown.
	QuietStderr() : fSaved(stderr), fSink(fopen("/dev/null", "w"))
	{
		if (fSink != nullptr)
			stderr = fSink;
	}
	~QuietStderr()
	{
		// Put back before the sink is closed, so that stderr does not point at a closed stream.
		stderr = fSaved;
		if (fSink != nullptr)
			fclose(fSink);
	}

private:
	FILE* fSaved;
	FILE* fSink;
};

void BM_UserlistRead(benchmark::State& state)
{
	SettingsFolder settings;
	settings.MakeProfileFolder("bench");
	BString name("bench");
	{
		// The list that writes the file lives only in this block; the timed loop starts from the
		// file alone.
		Userlist userlist;
		Fill(userlist);
		if (userlist.Write(&name) != 0)
			state.SkipWithError("could not write the file");
	}
	for (auto _ : state) {
		// Read appends, so each round needs a new list, or the count would grow past kContacts.
		Userlist userlist;
		if (userlist.Read(&name) != 0 || userlist.GetList()->CountItems() != int32(kContacts))
			state.SkipWithError("read failed");
		benchmark::DoNotOptimize(userlist.GetList()->CountItems());
	}
}
BENCHMARK(BM_UserlistRead)->Unit(benchmark::kMillisecond);

// Includes flushing the file and its folder to the disk.
void BM_UserlistWrite(benchmark::State& state)
{
	SettingsFolder settings;
	settings.MakeProfileFolder("bench");
	BString name("bench");
	Userlist userlist;
	Fill(userlist);
	for (auto _ : state) {
		if (userlist.Write(&name) != 0)
			state.SkipWithError("write failed");
	}
}
BENCHMARK(BM_UserlistWrite)->Unit(benchmark::kMillisecond);

void BM_UserlistSet(benchmark::State& state)
{
	// Prepared outside the loop, so that neither filling nor dumping is timed.
	std::string text = ServerText();
	QuietStderr quiet;
	Userlist userlist;
	for (auto _ : state) {
		// Set replaces the contents, so one list can serve every round without growing. From the
		// second round on, the time includes dropping the previous contacts.
		userlist.Set(text.c_str());
		benchmark::DoNotOptimize(userlist.GetList()->CountItems());
	}
}
BENCHMARK(BM_UserlistSet)->Unit(benchmark::kMillisecond);

void BM_UserlistFind(benchmark::State& state)
{
	Userlist userlist;
	Fill(userlist);
	// The step of 7919 scatters the hits: 1 asks for 1007919 and 2 for 1005838.
	uint32 next = 0;
	for (auto _ : state) {
		// Spread over the whole list, and one miss in sixteen.
		uint32 uin = (next % 16 == 15) ? 42 : kFirstUin + (next * 7919) % kContacts;
		benchmark::DoNotOptimize(userlist.Find(uin));
		next++;
	}
}
BENCHMARK(BM_UserlistFind)->Unit(benchmark::kMicrosecond);

}  // namespace
