#pragma once

// GGDemo: a few simulated contacts on a GG test server, so that OwlTalk can
// be tried on one machine. They come online, change status and description
// (Polish letters included) on a loop, and answer what the user writes.
//
// The demo owns one thread that sleeps on a condition variable until its
// next scheduled step; the server's message handler only schedules answers
// on it, so the server's loop never waits for the demo. Stop() (or the
// destructor) joins the thread; the server must outlive the demo.

#include <GGTestServer.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class GGDemo {
public:
	static constexpr uint32_t kUser = 1000001;
	static constexpr const char* kUserPassword = "demo";

	using Milliseconds = std::chrono::milliseconds;

	// `step` is the time between two presence changes, `answerDelay` how
	// long a contact takes to answer.
	explicit GGDemo(GGTestServer& server, Milliseconds step = Milliseconds(6000),
		Milliseconds answerDelay = Milliseconds(1200));
	~GGDemo();

	// Adds the contacts (and the user's account, unless it exists) with their
	// first presences and the user's stored contact list.
	void SetUp();
	void Start();
	void Stop();

	struct Contact {
		uint32_t uin;
		const char* name;
		const char* surname;
	};
	static const Contact kContacts[4];

private:
	using Clock = std::chrono::steady_clock;

	void _Run();
	void _Schedule(Milliseconds delay, std::function<void()> action);
	void _Step();
	void _Answer(uint32_t from, uint32_t contact, const std::string& text);
	void _ReadMail(uint32_t contact);

	GGTestServer& fServer;
	Milliseconds fStep;
	Milliseconds fAnswerDelay;
	int fNextStep = 0;
	int fAnswers = 0;

	std::mutex fLock;
	std::condition_variable fWake;
	std::multimap<Clock::time_point, std::function<void()>> fQueue;
	bool fStopping = false;
	std::thread fThread;
};
