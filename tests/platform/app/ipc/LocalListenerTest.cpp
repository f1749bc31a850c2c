/*
 * Exercises a listener on Unix domain sockets from the client side: framing and order, malformed
 * streams, exhausted descriptors, peers of another user, ownership of socket files and time limits
 * on sending and connecting. In most tests a client connects to a socket file in a temporary
 * runtime folder, the listener's thread hands whole frames to a RecordingTarget, and the test
 * thread waits on that target before it reads what arrived. Names are bound before Start, because
 * a running listener refuses new ones. Where a process has to die or stay alive, a helper program
 * is started and its "ready" line awaited before its sockets are touched.
 */
#include <LocalListener.h>
#include <LocalSocket.h>
#include <FrameReader.h>
#include <RuntimeFolder.h>
#include <String.h>

#include <OS.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TemporaryRuntime.h"

using BPrivate::FrameReader;
using BPrivate::LocalListener;
using BPrivate::LocalSocket;

namespace {

// In microseconds, so 10 seconds. It bounds a wait that fails; a passing test goes on as soon as
// its condition holds.
const bigtime_t kDeadline = 10000000;

// Keeps what the listener thread delivers; a payload of "refuse" is
// answered as malformed.
class RecordingTarget : public LocalListener::Target {
public:
	// Runs on the listener's thread while the test thread reads the same vectors, hence the lock.
	// The payload has an explicit size and no terminator to rely on.
	status_t FrameReceived(const uint8* payload, size_t size, pid_t sender) override
	{
		std::string text(reinterpret_cast<const char*>(payload), size);
		std::lock_guard<std::mutex> lock(fLock);
		// A refused payload is neither stored nor announced, so the counts given to WaitFor cover
		// accepted frames only.
		if (text == "refuse")
			return B_BAD_DATA;
		// Both vectors grow under one lock, so the entry at an index in fSenders belongs to the
		// frame at the same index in fFrames.
		fFrames.push_back(text);
		fSenders.push_back(sender);
		fChanged.notify_all();
		return B_OK;
	}

	// Waits until `count` frames are in.
	bool WaitFor(size_t count, bigtime_t timeout = kDeadline)
	{
		std::unique_lock<std::mutex> lock(fLock);
		// The predicate is checked before sleeping, so frames that arrived before the call count
		// too. The count is the total since the target was made, not the number of new frames.
		return fChanged.wait_for(lock, std::chrono::microseconds(timeout),
			[this, count] { return fFrames.size() >= count; });
	}

	// Returns a copy, so the caller can walk it without the lock while the listener's thread keeps
	// adding.
	std::vector<std::string> Frames()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fFrames;
	}

	std::vector<pid_t> Senders()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fSenders;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<std::string> fFrames;
	std::vector<pid_t> fSenders;
};


// True when the other side closes `socket` within the deadline.
bool ClosedByPeer(int socket, bigtime_t timeout = kDeadline)
{
	// Fixed once, so that repeated polls share one time limit instead of each starting a new one.
	bigtime_t deadline = system_time() + timeout;
	while (true) {
		bigtime_t left = deadline - system_time();
		if (left <= 0)
			return false;
		pollfd waitFor = { socket, POLLIN, 0 };
		// Poll takes milliseconds; adding one keeps a short remainder from becoming a zero timeout
		// and a busy loop. With 500 microseconds left, 500 / 1000 + 1 waits 1 ms. A timeout or an
		// interrupted poll goes back to the deadline check.
		if (poll(&waitFor, 1, static_cast<int>(left / 1000) + 1) <= 0)
			continue;
		char byte;
		// A byte that does arrive is thrown away and the loop goes on, so data queued ahead of the
		// close does not hide it. A reset counts as closed, since a peer may close with our bytes
		// still unread.
		ssize_t size = recv(socket, &byte, 1, MSG_DONTWAIT);
		if (size == 0 || (size < 0 && errno == ECONNRESET))
			return true;
	}
}


// Looks at the directory entry itself, without following links. A socket file that nobody listens
// on any more still exists by this test.
bool PathExists(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}


class LocalListenerTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(B_OK, fListener.Bind("listener.test"));
		ASSERT_EQ(B_OK, fListener.Start(&fTarget));
	}

	std::string SocketPath() const { return fRuntime.SocketFolder() + "/listener.test"; }

	// Members are destroyed in reverse order: the listener goes first, while the target it was
	// started with and the runtime folder still exist.
	TemporaryRuntime fRuntime;
	RecordingTarget fTarget;
	LocalListener fListener;
};

} // namespace


TEST_F(LocalListenerTest, Frames_ArriveWholeAndInSendingOrderFromEachSender)
{
	// 4 senders with 200 frames each make 800 frames. The large ones are at indexes 7, 57, 107 and
	// 157 of each sender.
	const int kSenders = 4;
	const int kFramesEach = 200;
	std::vector<std::thread> senders;
	for (int sender = 0; sender < kSenders; sender++) {
		senders.emplace_back([this, sender] {
			LocalSocket socket;
			// A failed assertion in here only leaves this thread's lambda. The missing frames then
			// also make the wait for the full count fail.
			ASSERT_EQ(B_OK, socket.Connect(SocketPath().c_str()));
			for (int index = 0; index < kFramesEach; index++) {
				// Now and then a large frame, so that writes are cut.
				std::string payload = std::to_string(sender) + ":" + std::to_string(index);
				if (index % 50 == 7)
					payload.append(300000, 'p');
				ASSERT_EQ(B_OK, socket.SendFrame(payload.data(), payload.size(),
					5000000));
			}
		});
	}
	for (std::thread& sender : senders)
		sender.join();

	// Joining the senders says nothing about the listener's thread, which may still be reading, so
	// the full count is awaited before the order is checked.
	ASSERT_TRUE(fTarget.WaitFor(kSenders * kFramesEach));
	// Holds the index expected next from each sender. Frames of different senders may interleave
	// freely; only the order within one sender is fixed.
	std::vector<int> next(kSenders, 0);
	for (const std::string& frame : fTarget.Frames()) {
		int sender = std::stoi(frame.substr(0, frame.find(':')));
		// Parsing stops at the first character that is not a digit, so the padding does no harm:
		// "2:57ppp..." gives sender 2 and index 57, and its expected size is 4 + 300000.
		int index = std::stoi(frame.substr(frame.find(':') + 1));
		ASSERT_EQ(next[sender], index) << "out of order from sender " << sender;
		next[sender]++;
		size_t prefixSize = frame.find(':') + 1 + std::to_string(index).size();
		EXPECT_EQ(prefixSize + (index % 50 == 7 ? 300000 : 0), frame.size());
	}
	// The clients are threads of this process, so the listener must report our own process id for
	// each frame.
	for (pid_t sender : fTarget.Senders())
		EXPECT_EQ(getpid(), sender);
}


TEST_F(LocalListenerTest, BadStreams_CloseOnlyThatConnectionWithOneLine)
{
	// A stream that stops in the middle of a frame looks like a slow sender until it ends. For
	// that case closeAfterSending has the client close; in the others the listener must do so.
	struct Case {
		const char* name;
		std::vector<uint8> bytes;
		bool closeAfterSending;
	};
	auto frame = [](const std::string& payload) {
		std::vector<uint8> bytes;
		FrameReader::AppendFrame(payload.data(), payload.size(), bytes);
		return bytes;
	};
	auto length = [](uint32 value) {
		uint8 bytes[FrameReader::kLengthSize];
		FrameReader::EncodeLength(value, bytes);
		return std::vector<uint8>(bytes, bytes + sizeof(bytes));
	};
	std::vector<uint8> truncated = frame("cut short");
	// The length in front still announces all 9 payload bytes, but only 6 follow.
	truncated.resize(truncated.size() - 3);
	std::string garbage = "GET / HTTP/1.0\r\n\r\n";

	const Case cases[] = {
		{ "garbage", std::vector<uint8>(garbage.begin(), garbage.end()), false },
		{ "100 MB length", length(100 * 1024 * 1024), false },
		{ "zero length", length(0), false },
		{ "refused payload", frame("refuse"), false },
		{ "truncated", truncated, true },
	};

	// The target is not emptied between cases, so this runs on: each case adds one frame from the
	// bad connection and one from the good, 10 in the end.
	size_t delivered = 0;
	for (const Case& testCase : cases) {
		SCOPED_TRACE(testCase.name);
		testing::internal::CaptureStderr();
		{
			// A frame first, so that the listener has taken this connection
			// before the next one comes: it then sees this one's end first.
			LocalSocket bad;
			ASSERT_EQ(B_OK, bad.Connect(SocketPath().c_str()));
			ASSERT_EQ(B_OK, bad.SendFrame("accepted", 8));
			ASSERT_TRUE(fTarget.WaitFor(++delivered));
			ASSERT_EQ(B_OK, bad.SendRaw(testCase.bytes.data(), testCase.bytes.size()));
			if (testCase.closeAfterSending)
				bad.Close();
			else
				EXPECT_TRUE(ClosedByPeer(bad.Socket()));
		}

		// The listener goes on: a well-formed frame on a new connection arrives.
		LocalSocket good;
		ASSERT_EQ(B_OK, good.Connect(SocketPath().c_str()));
		ASSERT_EQ(B_OK, good.SendFrame("still here", 10));
		ASSERT_TRUE(fTarget.WaitFor(++delivered));
		// Read only once the good frame has arrived; by then the listener has dealt with the bad
		// connection and written its line.
		std::string log = testing::internal::GetCapturedStderr();
		EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
		EXPECT_NE(std::string::npos, log.find("LocalListener")) << log;
	}
	std::vector<std::string> frames = fTarget.Frames();
	// Even positions hold the first frame of a bad connection, odd ones the frame of the good
	// connection after it. Anything delivered from the bad bytes would shift this pattern.
	for (size_t index = 0; index < frames.size(); index++)
		EXPECT_EQ(index % 2 == 0 ? "accepted" : "still here", frames[index]);
}


// Takes every descriptor the process may still open, and gives them back.
class DescriptorShortage {
public:
	// The limit is lowered first so that a few dups are enough. Since dup returns the lowest free
	// number, a result of 12 sets the limit to 20, and the loop takes what is free from 12 to 19.
	DescriptorShortage()
	{
		getrlimit(RLIMIT_NOFILE, &fSaved);
		int highest = dup(0);
		close(highest);
		rlimit low = fSaved;
		low.rlim_cur = static_cast<rlim_t>(highest) + 8;
		// Only ever lowers the limit; a process already below that value keeps its own.
		if (low.rlim_cur < fSaved.rlim_cur)
			setrlimit(RLIMIT_NOFILE, &low);
		int descriptor;
		while ((descriptor = dup(0)) >= 0)
			fTaken.push_back(descriptor);
		// Reads errno straight from the dup that ended the loop. EMFILE means that the process
		// limit was hit; with another error the shortage was not reached.
		fExhausted = errno == EMFILE;
	}
	~DescriptorShortage() { End(); }
	// May run twice, by hand and from the destructor: the second time the list is empty and the
	// same limit is set again.
	void End()
	{
		for (int descriptor : fTaken)
			close(descriptor);
		fTaken.clear();
		setrlimit(RLIMIT_NOFILE, &fSaved);
	}
	bool Exhausted() const { return fExhausted; }

private:
	rlimit fSaved;
	std::vector<int> fTaken;
	bool fExhausted = false;
};


// User and system time of all threads of the process in microseconds, so work on the listener's
// thread is included.
bigtime_t ProcessTime()
{
	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL
		+ usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}


TEST_F(LocalListenerTest, OutOfDescriptors_WaitsWithoutSpinningAndServesTheConnectionLater)
{
	// Opened before the shortage, as the client needs a descriptor too. From then on connecting
	// and sending need no further one.
	int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(client, 0);
	sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, SocketPath().c_str());
	std::vector<uint8> bytes;
	FrameReader::AppendFrame("late", 4, bytes);

	// Capturing uses descriptors of its own, so it begins before they run out and is read after
	// they are back.
	testing::internal::CaptureStderr();
	bigtime_t used;
	{
		// The connection waits in the backlog: accepting it needs a
		// descriptor that the process does not have.
		DescriptorShortage shortage;
		ASSERT_TRUE(shortage.Exhausted());
		ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
		ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
			send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL));
		bigtime_t before = ProcessTime();
		// Over these 300 ms a spinning thread would burn up to 300000 microseconds of processor
		// time; the limit checked below is a third of that.
		snooze(300000);
		used = ProcessTime() - before;
	}
	EXPECT_LT(used, 100000) << "the listener thread spun while out of descriptors";

	// The end of the block gave the descriptors back. No new connection comes to wake the
	// listener, so it has to return to the waiting one by itself.
	ASSERT_TRUE(fTarget.WaitFor(1));
	EXPECT_EQ(std::vector<std::string>{ "late" }, fTarget.Frames());
	close(client);
	std::string log = testing::internal::GetCapturedStderr();
	// No line at all is accepted, but a line for each failed attempt to accept is not.
	EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << log.substr(0, 500);
}


TEST_F(LocalListenerTest, PeerOfAnotherUser_IsClosedWithoutReading)
{
	// Only root can switch the child to another user id.
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to run a child as another user (uid 65534)";

	// Open the way to the socket so that only the credential check stands
	// between the other user and the listener.
	chmod(fRuntime.Path().c_str(), 0711);
	chmod(fRuntime.SocketFolder().c_str(), 0711);
	// Connecting to a Unix socket needs write permission on its file, and the folders above need
	// search permission.
	chmod(SocketPath().c_str(), 0666);

	// Frame and address are built before the fork. The child of a process with several threads
	// must not allocate, because another thread may have held the allocator's lock at that moment.
	std::vector<uint8> bytes;
	FrameReader::AppendFrame("intruder", 8, bytes);
	sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, SocketPath().c_str());

	testing::internal::CaptureStderr();
	// The child only makes system calls: it connects as nobody, sends a
	// frame and reports through its exit status whether it was closed.
	pid_t child = fork();
	if (child == 0) {
		// The user id goes last: once root is given up, the groups could no longer be changed.
		if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
			_exit(10);
		int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
		if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
			_exit(11);
		// The result is not checked, because the listener may already have closed the connection.
		// Without MSG_NOSIGNAL that would kill the child by SIGPIPE and lose its exit status.
		send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
		pollfd waitFor = { socket, POLLIN, 0 };
		if (poll(&waitFor, 1, 10000) != 1)
			_exit(12);
		char byte;
		ssize_t size = recv(socket, &byte, 1, 0);
		_exit(size == 0 || (size < 0 && errno == ECONNRESET) ? 0 : 13);
	}
	ASSERT_GT(child, 0);
	int status = 0;
	ASSERT_EQ(child, waitpid(child, &status, 0));
	// A child ended by a signal has no exit status to compare.
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(0, WEXITSTATUS(status)) << "10: could not drop to nobody, 11: connect failed, "
		"12: not closed, 13: got data";

	// Our own user still gets through, and the intruder's frame never arrived.
	LocalSocket good;
	ASSERT_EQ(B_OK, good.Connect(SocketPath().c_str()));
	ASSERT_EQ(B_OK, good.SendFrame("ours", 4));
	ASSERT_TRUE(fTarget.WaitFor(1));
	// Compares the whole list, so a frame delivered from the other user would show up beside ours.
	EXPECT_EQ(std::vector<std::string>{ "ours" }, fTarget.Frames());
	std::string log = testing::internal::GetCapturedStderr();
	EXPECT_NE(std::string::npos, log.find("refused a connection from user 65534")) << log;
}


TEST_F(LocalListenerTest, Stop_RemovesOnlyTheSocketThisListenerMade)
{
	LocalListener other;
	// A name that a live listener serves is refused, even within the same process.
	EXPECT_EQ(B_BUSY, other.Bind("listener.test"));

	// Someone removed our socket and made a new one under the same name.
	ASSERT_EQ(0, unlink(SocketPath().c_str()));
	ASSERT_EQ(B_OK, other.Bind("listener.test"));
	// The name now leads to the other listener's socket. Stopping the first must notice that the
	// file is not its own and leave it.
	fListener.Stop();
	EXPECT_TRUE(PathExists(SocketPath()));
	other.Stop();
	EXPECT_FALSE(PathExists(SocketPath()));
}


TEST(LocalListenerProcessTest, Bind_ReplacesTheSocketOfADeadProcessButNotOfALiveOne)
{
	TemporaryRuntime runtime;
	std::string path = runtime.SocketFolder() + "/helper.test";

	ChildProcess helper;
	ASSERT_TRUE(helper.Start({ ipc_test_helper_path(), "listen", "helper.test" }));
	ASSERT_TRUE(helper.WaitForLine("ready"));
	EXPECT_TRUE(LocalSocket::IsListening(path.c_str()));

	// Alive: left alone, and still reachable.
	LocalListener listener;
	EXPECT_EQ(B_BUSY, listener.Bind("helper.test"));
	{
		LocalSocket socket;
		ASSERT_EQ(B_OK, socket.Connect(path.c_str()));
		EXPECT_EQ(helper.Process(), socket.PeerProcess());
		ASSERT_EQ(B_OK, socket.SendFrame("hello", 5));
		std::string line;
		ASSERT_TRUE(helper.WaitForLine("frame", &line));
		EXPECT_EQ("frame hello", line);
	}

	// Killed without a chance to clean up: the file stays, nobody answers.
	helper.Kill(SIGKILL);
	// The kill takes effect asynchronously. Only after the process has ended is its listening
	// socket surely closed and the connection below refused.
	helper.Wait();
	EXPECT_TRUE(PathExists(path));
	EXPECT_FALSE(LocalSocket::IsListening(path.c_str()));
	LocalSocket refused;
	EXPECT_EQ(B_CONNECTION_REFUSED, refused.Connect(path.c_str()));

	RecordingTarget target;
	// The same object that was refused before succeeds now: a failed Bind leaves the listener
	// usable.
	ASSERT_EQ(B_OK, listener.Bind("helper.test"));
	ASSERT_EQ(B_OK, listener.Start(&target));
	LocalSocket socket;
	ASSERT_EQ(B_OK, socket.Connect(path.c_str()));
	ASSERT_EQ(B_OK, socket.SendFrame("replaced", 8));
	ASSERT_TRUE(target.WaitFor(1));
	EXPECT_EQ(std::vector<std::string>{ "replaced" }, target.Frames());
}


TEST(LocalListenerProcessTest, RemoveStaleSockets_SweepsOnlyTheSocketsNobodyServes)
{
	TemporaryRuntime runtime;
	ChildProcess killed;
	ChildProcess alive;
	// The process to be killed serves two names, so that a dead socket outside the prefix exists
	// as well and must survive the sweep.
	ASSERT_TRUE(killed.Start({ ipc_test_helper_path(), "listen", "sweep.1", "other.1" }));
	ASSERT_TRUE(alive.Start({ ipc_test_helper_path(), "listen", "sweep.2" }));
	ASSERT_TRUE(killed.WaitForLine("ready"));
	ASSERT_TRUE(alive.WaitForLine("ready"));
	killed.Kill(SIGKILL);
	killed.Wait();

	std::string folder = runtime.SocketFolder();
	LocalListener::RemoveStaleSockets("sweep.");
	EXPECT_FALSE(PathExists(folder + "/sweep.1"));
	EXPECT_TRUE(PathExists(folder + "/other.1"));   // another prefix
	EXPECT_TRUE(PathExists(folder + "/sweep.2"));
	// The file being there is not enough: a frame must still get through, so the sweep has not
	// disturbed the live process.
	LocalSocket socket;
	ASSERT_EQ(B_OK, socket.Connect((folder + "/sweep.2").c_str()));
	ASSERT_EQ(B_OK, socket.SendFrame("sweep.2", 7));
	std::string line;
	ASSERT_TRUE(alive.WaitForLine("frame", &line));
	EXPECT_EQ("frame sweep.2", line);
}


TEST_F(LocalListenerTest, Bind_ServesSeveralNamesFromOneThread)
{
	LocalListener listener;
	RecordingTarget target;
	ASSERT_EQ(B_OK, listener.Bind("first.test"));
	ASSERT_EQ(B_OK, listener.Bind("second.test"));
	// Binding a name again that this listener already holds succeeds, unlike the B_BUSY another
	// listener would get.
	EXPECT_EQ(B_OK, listener.Bind("first.test"));
	EXPECT_TRUE(listener.IsBound("second.test"));
	ASSERT_EQ(B_OK, listener.Start(&target));
	// The set of names is fixed once the listener runs.
	EXPECT_EQ(B_DONT_DO_THAT, listener.Bind("third.test"));

	for (const char* name : { "first.test", "second.test" }) {
		LocalSocket socket;
		ASSERT_EQ(B_OK, socket.Connect((fRuntime.SocketFolder() + "/" + name).c_str()));
		ASSERT_EQ(B_OK, socket.SendFrame(name, strlen(name)));
		// In the first round this holds the second client back until the first frame is in, which
		// fixes the order compared below. In the second round it is already true, hence the wait
		// for two afterwards.
		ASSERT_TRUE(target.WaitFor(1));
	}
	ASSERT_TRUE(target.WaitFor(2));
	EXPECT_EQ((std::vector<std::string>{ "first.test", "second.test" }), target.Frames());
	listener.Stop();
	EXPECT_FALSE(PathExists(fRuntime.SocketFolder() + "/first.test"));
	EXPECT_FALSE(PathExists(fRuntime.SocketFolder() + "/second.test"));
}


TEST(LocalSocketTest, SendFrame_GivesUpOnAPeerThatStoppedReading)
{
	TemporaryRuntime runtime;
	// Bound but never started: connections are taken into the backlog and
	// never read, like an application whose listener hangs.
	LocalListener listener;
	ASSERT_EQ(B_OK, listener.Bind("stuck.test"));
	LocalSocket socket;
	ASSERT_EQ(B_OK, socket.Connect((runtime.SocketFolder() + "/stuck.test").c_str()));

	std::string payload(1024 * 1024, 'x');
	status_t status = B_OK;
	bigtime_t started = system_time();
	// The first frames may fit into the socket's buffer; the loop ends at the first one that does
	// not. 64 attempts of 1 MB are far more than a buffer is expected to hold.
	for (int attempt = 0; attempt < 64 && status == B_OK; attempt++)
		status = socket.SendFrame(payload.data(), payload.size(), 200000);
	EXPECT_EQ(B_TIMED_OUT, status);
	// After a timeout part of a frame may already be in the stream, and another frame behind it
	// would be misread, so the connection has to be given up.
	EXPECT_FALSE(socket.IsConnected());
	EXPECT_LT(system_time() - started, 5000000);

	// Without a socket file the error differs from the refusal by a file whose process is dead.
	EXPECT_EQ(B_ENTRY_NOT_FOUND,
		socket.Connect((runtime.SocketFolder() + "/nobody.test").c_str()));
	// An empty frame is rejected as a bad argument even with no connection, matching the receiving
	// side, which treats a zero length as malformed.
	EXPECT_EQ(B_BAD_VALUE, socket.SendFrame("", 0));
}


TEST(LocalSocketTest, Connect_ToAFullBacklogWaitsOnlyAsLongAsAsked)
{
	TemporaryRuntime runtime;
	BString path;
	ASSERT_EQ(B_OK, BPrivate::RuntimeFolder::GetSocketPath("full.test", &path));
	// A listener that never accepts, with the smallest backlog there is.
	int listening = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, path.String());
	ASSERT_EQ(0, bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
	ASSERT_EQ(0, listen(listening, 0));

	std::vector<std::unique_ptr<LocalSocket>> waiting;
	status_t status = B_OK;
	// Fills the backlog with clients that do not wait, and keeps them open. The cap of 16 ends the
	// loop if the queue never gets full, and the assertion after it then fails.
	while (status == B_OK && waiting.size() < 16) {
		waiting.push_back(std::make_unique<LocalSocket>());
		status = waiting.back()->Connect(path.String(), 0);
	}
	ASSERT_EQ(B_TIMED_OUT, status);

	for (bigtime_t timeout : { bigtime_t(0), bigtime_t(200000) }) {
		SCOPED_TRACE(timeout);
		LocalSocket socket;
		bigtime_t started = system_time();
		EXPECT_EQ(B_TIMED_OUT, socket.Connect(path.String(), timeout));
		// Allows a second of slack over the requested time for a slow machine.
		EXPECT_LT(system_time() - started, timeout + 1000000);
	}
	// Full is not gone: the roster must still count it as running.
	EXPECT_TRUE(LocalSocket::IsListening(path.String()));
	close(listening);
}
