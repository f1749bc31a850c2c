// Throughput of the application kit: small messages posted to a looper and
// dispatched there, messages passed between two loopers, and flattening.

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Rect.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

constexpr uint32 kSmall = '0005';
constexpr uint32 kRelay = 'rely';
constexpr uint32 kDone = 'done';

// Counts messages and tells the benchmark when a batch has arrived.
class SinkLooper : public BLooper {
public:
	explicit SinkLooper(int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
		: BLooper("sink", B_NORMAL_PRIORITY, capacity) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kDone) {
			std::lock_guard<std::mutex> guard(fLock);
			fDone = true;
			fChanged.notify_all();
			return;
		}
		fCount++;
	}

	void WaitForDone()
	{
		std::unique_lock<std::mutex> guard(fLock);
		fChanged.wait(guard, [this] { return fDone; });
		fDone = false;
	}

	int64 fCount = 0;

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fDone = false;
};

// Passes every message on to the next looper.
class RelayLooper : public BLooper {
public:
	explicit RelayLooper(BMessenger next) : BLooper("relay"), fNext(next) {}
	void MessageReceived(BMessage* message) override { fNext.SendMessage(message); }

private:
	BMessenger fNext;
};

void QuitLooper(BLooper* looper)
{
	if (looper->Lock())
		looper->Quit();
}

// One thread posts small messages to one looper, which dispatches them.
void BM_PostAndDispatch(benchmark::State& state)
{
	auto* sink = new SinkLooper;
	sink->Run();
	BMessenger target(sink);
	const int64 batch = 10000;
	BMessage message(kSmall);
	BMessage done(kDone);
	for (auto _ : state) {
		for (int64 i = 0; i < batch; i++)
			target.SendMessage(&message);
		target.SendMessage(&done);
		sink->WaitForDone();
	}
	state.SetItemsProcessed(state.iterations() * batch);
	QuitLooper(sink);
}
BENCHMARK(BM_PostAndDispatch)->UseRealTime();

// The same through BLooper::PostMessage on a looper pointer.
void BM_PostMessageDirect(benchmark::State& state)
{
	auto* sink = new SinkLooper;
	sink->Run();
	const int64 batch = 10000;
	for (auto _ : state) {
		for (int64 i = 0; i < batch; i++)
			sink->PostMessage(kSmall);
		sink->PostMessage(kDone);
		sink->WaitForDone();
	}
	state.SetItemsProcessed(state.iterations() * batch);
	QuitLooper(sink);
}
BENCHMARK(BM_PostMessageDirect)->UseRealTime();

// Messages with a few fields go from the poster to a relay looper, which
// posts each on to a second looper: two loopers, two hand-offs per message.
void BM_BetweenTwoLoopers(benchmark::State& state)
{
	auto* sink = new SinkLooper;
	sink->Run();
	auto* relay = new RelayLooper(BMessenger(sink));
	relay->Run();
	BMessenger target(relay);
	const int64 batch = 10000;
	BMessage message(kRelay);
	message.AddInt32("who", 1234567);
	message.AddString("msg", "Hello there, how are you?");
	BMessage done(kDone);
	for (auto _ : state) {
		for (int64 i = 0; i < batch; i++)
			target.SendMessage(&message);
		target.SendMessage(&done);
		sink->WaitForDone();
	}
	state.SetItemsProcessed(state.iterations() * batch);
	QuitLooper(relay);
	QuitLooper(sink);
}
BENCHMARK(BM_BetweenTwoLoopers)->UseRealTime();

BMessage ProfileLike()
{
	BMessage message(0);
	message.AddRect("iRect", BRect(50, 50, 300, 600));
	message.AddInt32("iNumber", 1234567);
	message.AddString("iPassword", "secret");
	message.AddBool("iRememberPassword", true);
	message.AddInt32("iAutoStatus", 2);
	message.AddString("iAutoDescription", "Jestem tutaj");
	message.AddString("iName", "Jan");
	message.AddString("iSurname", "Kowalski");
	message.AddString("iNick", "janek");
	message.AddString("iProfileName", "Domowy");
	return message;
}

void BM_Flatten(benchmark::State& state)
{
	BMessage message = ProfileLike();
	std::string buffer(static_cast<size_t>(message.FlattenedSize()), '\0');
	for (auto _ : state) {
		message.Flatten(buffer.data(), static_cast<ssize_t>(buffer.size()));
		benchmark::DoNotOptimize(buffer.data());
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64>(buffer.size()));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Flatten);

void BM_Unflatten(benchmark::State& state)
{
	BMessage message = ProfileLike();
	std::string buffer(static_cast<size_t>(message.FlattenedSize()), '\0');
	message.Flatten(buffer.data(), static_cast<ssize_t>(buffer.size()));
	for (auto _ : state) {
		BMessage copy;
		benchmark::DoNotOptimize(copy.Unflatten(buffer.data(), buffer.size()));
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64>(buffer.size()));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Unflatten);

// A bitmap-sized raw field: throughput of the checksum and copies.
void BM_UnflattenLargeRaw(benchmark::State& state)
{
	BMessage message('BBMP');
	std::string pixels(94 * 81 * 4, '\x5a');
	message.AddData("_data", B_RAW_TYPE, pixels.data(), static_cast<ssize_t>(pixels.size()), false);
	std::string buffer(static_cast<size_t>(message.FlattenedSize()), '\0');
	message.Flatten(buffer.data(), static_cast<ssize_t>(buffer.size()));
	for (auto _ : state) {
		BMessage copy;
		benchmark::DoNotOptimize(copy.Unflatten(buffer.data(), buffer.size()));
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64>(buffer.size()));
}
BENCHMARK(BM_UnflattenLargeRaw);

}  // namespace
