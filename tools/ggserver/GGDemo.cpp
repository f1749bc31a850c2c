/*
 * Simulates four contacts on a GGTestServer. SetUp() fills the server with accounts and presences;
 * Start() then hooks the message handler and launches the worker thread. Presence changes and
 * answers are closures in one queue ordered by due time, which _Run() executes one after another.
 * Each _Step() schedules its successor, so the loop lasts until Stop() clears the queue. fLock
 * guards the queue and fStopping, while fNextStep and fAnswers need no lock because only the
 * worker's actions touch them.
 */
#include "GGDemo.h"

#include <GGPacketCodec.h>
#include <GGProtocol.h>


// Literals such as "\xc5\xbb" "ak" are split because a hex escape would otherwise swallow a
// following letter from a to f.
const GGDemo::Contact GGDemo::kContacts[4] = {
	{ 1000002, "Ala", "Nowak" },
	{ 1000003, "Bartek", "Wi\xc5\x9bniewski" },
	{ 1000004, "Celina", "\xc5\xbb" "ak" },
	{ 1000005, "\xc5\x81ukasz", "D\xc4\x85" "browski" },
};


namespace {

// These repeat the numbers in kContacts: accounts come from that table, script and answers from
// here, so change both together.
constexpr uint32_t kAla = 1000002;
constexpr uint32_t kBartek = 1000003;
constexpr uint32_t kCelina = 1000004;
constexpr uint32_t kLukasz = 1000005;

struct Step {
	uint32_t uin;
	uint32_t status;
	const char* description;
};

// One loop of presence changes.
const Step kScript[] = {
	{ kCelina, kGGStatusAvailableDescription, "Dzie\xc5\x84 dobry wszystkim!" },
	{ kAla, kGGStatusBusyDescription, "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84" },
	{ kBartek, kGGStatusAvailableDescription, "Gotuj\xc4\x99 \xc5\xbc" "urek" },
	{ kLukasz, kGGStatusAvailable, "" },
	{ kAla, kGGStatusAvailableDescription, "Na spacerze z psem" },
	{ kCelina, kGGStatusInvisible, "" },
	{ kLukasz, kGGStatusNotAvailableDescription, "Wracam o 18:00" },
	{ kBartek, kGGStatusBusyDescription, "Nie przeszkadza\xc4\x87 \xe2\x80\x93 wa\xc5\xbcne spotkanie" },
	{ kCelina, kGGStatusAvailable, "" },
	{ kLukasz, kGGStatusBusy, "" },
};

const char* const kBartekAnswers[] = {
	"Jasne!",
	"Zaraz oddzwoni\xc4\x99.",
	"\xc5\x9awietny pomys\xc5\x82, zr\xc3\xb3\xc5\xbcmy tak.",
};

}	// namespace


GGDemo::GGDemo(GGTestServer& server, Milliseconds step, Milliseconds answerDelay)
	:
	fServer(server),
	fStep(step),
	fAnswerDelay(answerDelay)
{
}


GGDemo::~GGDemo()
{
	// Destroying a std::thread that is still joinable ends the program.
	Stop();
}


void
GGDemo::SetUp()
{
	if (!fServer.HasAccount(kUser))
		fServer.AddAccount(kUser, kUserPassword);

	std::string list;
	for (const Contact& contact : kContacts) {
		fServer.AddAccount(contact.uin, "demo");
		// Name;Surname;Nick;Display;Mobile;;Number;Email
		list += std::string(contact.name) + ";" + contact.surname + ";" + contact.name + ";"
			+ contact.name + ";;;" + std::to_string(contact.uin) + ";\r\n";
	}
	// A list the server already holds is kept.
	if (fServer.StoredContactList(kUser).empty())
		fServer.SetStoredContactList(kUser, list);

	fServer.SetPresence(kAla, kGGStatusAvailableDescription, "Pij\xc4\x99 kaw\xc4\x99");
	fServer.SetPresence(kBartek, kGGStatusBusy);
	fServer.SetPresence(kCelina, kGGStatusNotAvailable);
	fServer.SetPresence(kLukasz, kGGStatusNotAvailableDescription, "Na urlopie");
}


void
GGDemo::Start()
{
	fServer.SetMessageHandler([this](uint32_t from, uint32_t to, const std::string& text) {
		// The contact starts typing its answer at once (a client shows
		// "<name> pisze…" until the answer comes).
		if (to == kAla || to == kBartek || to == kCelina || to == kLukasz)
			fServer.SendRawBytes(from, gg_make_typing_notification(to, 12));
		// The text is copied into the closure, which runs after the handler's reference has gone.
		_Schedule(fAnswerDelay, [this, from, to, text] { _Answer(from, to, text); });
	});
	{
		// Must precede the first _Schedule(), which drops actions while fStopping is set; this
		// lets Start() follow a Stop().
		std::lock_guard<std::mutex> lock(fLock);
		fStopping = false;
	}
	_Schedule(fStep, [this] { _Step(); });
	fThread = std::thread(&GGDemo::_Run, this);
}


void
GGDemo::Stop()
{
	fServer.SetMessageHandler(nullptr);
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStopping = true;
		fQueue.clear();
	}
	fWake.notify_all();
	// Not joinable when Start() never ran or Stop() already did, so repeated calls do no harm.
	if (fThread.joinable())
		fThread.join();
}


void
GGDemo::_Run()
{
	std::unique_lock<std::mutex> lock(fLock);
	while (!fStopping) {
		if (fQueue.empty()) {
			fWake.wait(lock);
			continue;
		}
		Clock::time_point when = fQueue.begin()->first;
		if (Clock::now() < when) {
			// An answer due sooner than the front entry wakes this wait, and the loop then looks
			// at the new front.
			fWake.wait_until(lock, when);
			continue;
		}
		std::function<void()> action = std::move(fQueue.begin()->second);
		fQueue.erase(fQueue.begin());
		// Actions call _Schedule(), which takes fLock, so running one with the lock held would
		// deadlock.
		lock.unlock();
		action();
		lock.lock();
	}
}


void
GGDemo::_Schedule(Milliseconds delay, std::function<void()> action)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fStopping)
			return;
		fQueue.emplace(Clock::now() + delay, std::move(action));
	}
	fWake.notify_all();
}


void
GGDemo::_Step()
{
	const Step& step = kScript[fNextStep];
	fNextStep = (fNextStep + 1) % int(std::size(kScript));
	// Read before SetPresence() overwrites it. Celina starts as not available, so her first step,
	// to available with description, makes her read her mail.
	bool wasAway = (fServer.Presence(step.uin).status & kGGStatusMask) == kGGStatusNotAvailable
		|| (fServer.Presence(step.uin).status & kGGStatusMask) == kGGStatusNotAvailableDescription;
	fServer.SetPresence(step.uin, step.status, step.description);
	// Coming back, a contact reads what was written meanwhile.
	if (wasAway && (step.status & kGGStatusMask) != kGGStatusNotAvailable
		&& (step.status & kGGStatusMask) != kGGStatusNotAvailableDescription) {
		_ReadMail(step.uin);
	}
	_Schedule(fStep, [this] { _Step(); });
}


void
GGDemo::_Answer(uint32_t from, uint32_t contact, const std::string& text)
{
	std::string answer;
	switch (contact) {
		case kAla:
			answer = "Dosta\xc5\x82" "am: \xe2\x80\x9e" + text + "\xe2\x80\x9d. Dzi\xc4\x99ki!";
			break;
		case kBartek:
			// Cycles through the three answers: 0, 1, 2, then 0 again.
			answer = kBartekAnswers[fAnswers++ % int(std::size(kBartekAnswers))];
			break;
		case kCelina:
			answer = "Dzi\xc4\x99ki za wiadomo\xc5\x9b\xc4\x87, odpisz\xc4\x99 wieczorem.";
			break;
		case kLukasz:
			answer = "Przepraszam, pisa\xc5\x82" "em z telefonu. Co s\xc5\x82ycha\xc4\x87?";
			break;
		default:
			return;
	}
	fServer.SendMessage(contact, from, answer);
}


void
GGDemo::_ReadMail(uint32_t contact)
{
	for (const GGStoredMessage& message : fServer.TakeOfflineMessages(contact)) {
		fServer.SendMessage(contact, message.from,
			"Ju\xc5\xbc jestem, w\xc5\x82" "a\xc5\x9bnie czytam: \xe2\x80\x9e" + message.text + "\xe2\x80\x9d");
	}
}
