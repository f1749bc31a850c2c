// Messages between two processes: this one and a helper application.
//   BM_OneWay    messages per second from here to the helper's application
//                (a batch of 'sink' messages, closed by one echoed message
//                so that the whole batch has been handled)
//   BM_RoundTrip one message there and its answer back, one at a time
//   BM_RoundTripPastABusyLooper
//                the same while another looper of this process is busy
//                (2 ms a message) with its small queue full of answers the
//                helper sent it just before

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <SocketTransport.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "ChildProcess.h"
#include "TemporaryRuntime.h"

namespace {

const char* kBenchmarkSignature = "application/x-vnd.OwlTalk-IpcBenchmark";
const char* kHelperSignature = "application/x-vnd.OwlTalk-IpcHelper";

// Counts the answers ('echd') the helper sends back.
class AnswerCounter : public BLooper {
public:
	AnswerCounter() : BLooper("answer counter") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'echd')
			return;
		std::lock_guard<std::mutex> lock(fLock);
		fCount++;
		fChanged.notify_all();
	}

	bool WaitFor(int64 count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::seconds(10),
			[&] { return fCount >= count; });
	}

	int64 Count()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fCount;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int64 fCount = 0;
};


// The helper process and this process's served looper, made once.
struct Setup {
	TemporaryRuntime runtime;
	ChildProcess helper;
	AnswerCounter* counter = nullptr;
	BMessenger toHelper;
	bool ready = false;

	Setup()
	{
		counter = new AnswerCounter;
		counter->Run();
		if (BPrivate::SocketTransport::Default()->StartServing(kBenchmarkSignature, counter)
				!= B_OK
			|| !helper.Start({ ipc_test_helper_path(), "app", kHelperSignature })
			|| !helper.WaitForLine("ready"))
			return;
		toHelper = BMessenger(kHelperSignature);
		ready = toHelper.IsValid();
	}

	~Setup()
	{
		helper.CloseInput();
		helper.Wait();
		BPrivate::SocketTransport::Default()->StopServing();
		if (counter->Lock())
			counter->Quit();
	}
};


Setup& Shared()
{
	static std::unique_ptr<Setup> setup = std::make_unique<Setup>();
	return *setup;
}


BMessage EchoMessage(const std::string& payload)
{
	BMessage echo('echo');
	echo.AddString("payload", payload.c_str());
	echo.AddMessenger("reply", BMessenger(Shared().counter));
	return echo;
}


void BM_OneWay(benchmark::State& state)
{
	Setup& setup = Shared();
	if (!setup.ready) {
		state.SkipWithError("the helper application did not start");
		return;
	}
	const int64 batch = 1000;
	std::string payload(state.range(0), 'x');
	BMessage sink('sink');
	sink.AddString("payload", payload.c_str());
	BMessage echo = EchoMessage("");

	for (auto _ : state) {
		int64 expected = setup.counter->Count() + 1;
		for (int64 index = 0; index < batch; index++)
			setup.toHelper.SendMessage(&sink);
		setup.toHelper.SendMessage(&echo);
		if (!setup.counter->WaitFor(expected)) {
			state.SkipWithError("the helper stopped answering");
			return;
		}
	}
	state.SetItemsProcessed(state.iterations() * (batch + 1));
	state.SetBytesProcessed(state.iterations() * batch * state.range(0));
}
BENCHMARK(BM_OneWay)->Arg(16)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);


void BM_RoundTrip(benchmark::State& state)
{
	Setup& setup = Shared();
	if (!setup.ready) {
		state.SkipWithError("the helper application did not start");
		return;
	}
	BMessage echo = EchoMessage(std::string(state.range(0), 'x'));
	for (auto _ : state) {
		int64 expected = setup.counter->Count() + 1;
		setup.toHelper.SendMessage(&echo);
		if (!setup.counter->WaitFor(expected)) {
			state.SkipWithError("the helper stopped answering");
			return;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTrip)->Arg(16)->Arg(4096)->UseRealTime()->Unit(benchmark::kMicrosecond);


// Takes 2 ms for each answer, with room for only two in its queue.
class BusyLooper : public BLooper {
public:
	BusyLooper() : BLooper("busy looper", B_NORMAL_PRIORITY, 2) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'echd')
			return;
		snooze(2000);
		std::lock_guard<std::mutex> lock(fLock);
		fCount++;
		fChanged.notify_all();
	}

	bool WaitFor(int64 count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::seconds(10),
			[&] { return fCount >= count; });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int64 fCount = 0;
};


void BM_RoundTripPastABusyLooper(benchmark::State& state)
{
	Setup& setup = Shared();
	if (!setup.ready) {
		state.SkipWithError("the helper application did not start");
		return;
	}
	auto* busy = new BusyLooper;
	busy->Run();
	BMessage toBusy('echo');
	toBusy.AddMessenger("reply", BMessenger(busy));
	BMessage echo = EchoMessage("");
	const int64 kToBusy = state.range(0);
	int64 busyExpected = 0;
	for (auto _ : state) {
		for (int64 index = 0; index < kToBusy; index++)
			setup.toHelper.SendMessage(&toBusy);
		busyExpected += kToBusy;
		int64 expected = setup.counter->Count() + 1;
		bigtime_t start = system_time();
		setup.toHelper.SendMessage(&echo);
		if (!setup.counter->WaitFor(expected)) {
			state.SkipWithError("the helper stopped answering");
			break;
		}
		state.SetIterationTime((system_time() - start) / 1e6);
		// Not timed: the busy looper catches up before the next round.
		if (!busy->WaitFor(busyExpected)) {
			state.SkipWithError("the busy looper never caught up");
			break;
		}
	}
	if (busy->Lock())
		busy->Quit();
}
BENCHMARK(BM_RoundTripPastABusyLooper)->Arg(20)->UseManualTime()
	->Unit(benchmark::kMicrosecond);

} // namespace
