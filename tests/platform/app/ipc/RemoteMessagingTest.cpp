/*
 * Sends messages between this process and a helper process over local sockets, and checks what
 * arrives, in which order and under whose name. The fixture serves a recorder as this process's
 * application before each test body runs, and a test that needs the other side starts the helper
 * and waits until it is ready. Most messages travel through a BMessenger, and the outcome is read
 * from the recorder's copies or from the lines the helper prints. Where the sending side would not
 * produce the wanted bytes, a test builds a frame by hand and writes it straight into a socket in
 * the temporary runtime folder.
 */
#include <FrameReader.h>
#include <LocalSocket.h>
#include <Message.h>
#include <Messenger.h>
#include <RemoteTransport.h>
#include <SocketTransport.h>

#include <OS.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "IpcTestSupport.h"

using BPrivate::FrameReader;
using BPrivate::LocalSocket;
using BPrivate::SocketTransport;

namespace {

// Builds the bytes of one frame without going through the transport's sending side, so the caller
// can choose a wrong magic, team or token and can keep pointer fields in the message. The header
// fields and the flattened message form one payload, and AppendFrame then adds the framing around
// it.
std::vector<uint8> MessageFrame(team_id team, int32 looperToken, int32 handlerToken,
	const BMessage& message, uint32 magic = SocketTransport::kFrameMagic)
{
	ssize_t size = message.FlattenedSize();
	std::vector<uint8> payload(SocketTransport::kFrameHeaderSize + size);
	uint32 header[4] = { magic, static_cast<uint32>(team), static_cast<uint32>(looperToken),
		static_cast<uint32>(handlerToken) };
	// Each header field is written lowest byte first, whatever the byte order of the machine.
	// Field 1 with the value 0x01020304 fills payload bytes 4 to 7 with 04 03 02 01.
	for (int field = 0; field < 4; field++) {
		for (int byte = 0; byte < 4; byte++)
			payload[field * 4 + byte] = static_cast<uint8>(header[field] >> (8 * byte));
	}
	message.Flatten(reinterpret_cast<char*>(payload.data()) + SocketTransport::kFrameHeaderSize,
		size);
	std::vector<uint8> frame;
	FrameReader::AppendFrame(payload.data(), payload.size(), frame);
	return frame;
}


// Tells whether the other end has closed the connection, waiting up to 10 seconds for it. Silence
// until the deadline gives false, and so does a byte of real data.
bool ClosedByPeer(int socket)
{
	pollfd waitFor = { socket, POLLIN, 0 };
	if (poll(&waitFor, 1, 10000) != 1)
		return false;
	char byte;
	// A closed connection also wakes poll, so the read tells the two apart: 0 bytes is an orderly
	// end. ECONNRESET counts as closed too, since a peer that closes with our bytes still unread
	// can cause it.
	ssize_t size = recv(socket, &byte, 1, MSG_DONTWAIT);
	return size == 0 || (size < 0 && errno == ECONNRESET);
}


class RemoteMessagingTest : public ServedRecorderTest {
};

} // namespace


TEST_F(RemoteMessagingTest, Messages_TravelBothWaysInSendingOrder)
{
	ChildProcess helper;
	ASSERT_TRUE(StartHelper(helper));
	status_t status;
	// The -1 asks for no particular process: the signature alone has to lead to the helper, which
	// the Team() check below confirms.
	BMessenger toHelper(kHelperSignature, -1, &status);
	ASSERT_EQ(B_OK, status);
	EXPECT_FALSE(toHelper.IsTargetLocal());
	EXPECT_EQ(helper.Process(), toHelper.Team());
	EXPECT_TRUE(toHelper.IsValid());

	// Several threads at once; each one's messages must come back in order.
	const int32 kThreads = 4;
	const int32 kEach = 250;
	std::vector<std::thread> senders;
	for (int32 thread = 0; thread < kThreads; thread++) {
		// The thread number is captured by value because the loop goes on changing it. The rest is
		// captured by reference, which holds only because all senders are joined before these
		// locals go away.
		senders.emplace_back([&, thread] {
			for (int32 index = 0; index < kEach; index++) {
				BMessage echo('echo');
				echo.AddInt32("thread", thread);
				echo.AddInt32("index", index);
				echo.AddString("text", "zażółć gęślą jaźń");
				echo.AddMessenger("reply", Recorder());
				// A failed assertion here leaves only this lambda, not the test. The missing
				// echoes then show up in the wait for all of them below.
				ASSERT_EQ(B_OK, toHelper.SendMessage(&echo));
			}
		});
	}
	for (std::thread& sender : senders)
		sender.join();

	// The other way, addressed by this process's signature.
	BMessage send('send');
	// No reply messenger is given here, so the helper has to find this process by its signature.
	send.AddString("to", kTestSignature);
	send.AddInt32("count", 300);
	ASSERT_EQ(B_OK, toHelper.SendMessage(&send));

	// 4 threads with 250 messages each make 1000 echoes. All must be in before the order is
	// checked, as Messages() copies only what has arrived so far.
	ASSERT_TRUE(fRecorder->WaitFor(kThreads * kEach, 'echd'));
	// next[t] is the index due next from thread t. Threads may interleave freely: 0/0, 2/0, 0/1
	// passes, while 0/1 before 0/0 fails, as does a lost or repeated message.
	std::vector<int32> next(kThreads, 0);
	for (const BMessage& echoed : fRecorder->Messages('echd')) {
		int32 thread = echoed.GetInt32("thread", -1);
		// An echo without a "thread" field reads as -1, which must be stopped before it is used as
		// an index.
		ASSERT_TRUE(thread >= 0 && thread < kThreads);
		ASSERT_EQ(next[thread], echoed.GetInt32("index", -1)) << "thread " << thread;
		next[thread]++;
		EXPECT_STREQ("zażółć gęślą jaźń", echoed.GetString("text", ""));
	}

	ASSERT_TRUE(fRecorder->WaitFor(300, 'seq '));
	// One loop in the helper sent all of these, so a single counter is enough.
	int32 expected = 0;
	for (const BMessage& sequence : fRecorder->Messages('seq '))
		EXPECT_EQ(expected++, sequence.GetInt32("index", -1));
}


TEST_F(RemoteMessagingTest, MessengerInAMessage_ReachesTheViewItNamed)
{
	ChildProcess helper;
	ASSERT_TRUE(StartHelper(helper));
	BMessenger toHelper(kHelperSignature);
	// The helper answers by making a looper with a handler of its own and sending back a messenger
	// for that handler, not for its application.
	BMessage view('view');
	view.AddMessenger("reply", Recorder());
	ASSERT_EQ(B_OK, toHelper.SendMessage(&view));

	ASSERT_TRUE(fRecorder->WaitFor(1, '0037'));
	BMessenger viewMessenger;
	ASSERT_EQ(B_OK, fRecorder->Messages('0037')[0].FindMessenger("messenger", &viewMessenger));
	EXPECT_EQ(helper.Process(), viewMessenger.Team());
	EXPECT_FALSE(viewMessenger.IsTargetLocal());
	EXPECT_TRUE(viewMessenger.IsValid());
	// Both messengers name the same process, so they can differ only in the target inside it.
	EXPECT_NE(toHelper, viewMessenger);

	for (const char* text : { "first", "second" }) {
		BMessage hit('hit!');
		hit.AddString("text", text);
		ASSERT_EQ(B_OK, viewMessenger.SendMessage(&hit));
	}
	std::string line;
	ASSERT_TRUE(helper.WaitForLine("view", &line));
	// The line ends with the name of the looper the handler runs in, "view looper", which shows
	// that the message reached the handler and not the application.
	EXPECT_EQ("view hit! first view looper", line);
	ASSERT_TRUE(helper.WaitForLine("view", &line));
	EXPECT_EQ("view hit! second view looper", line);

	// Once the process has gone, sending fails at once and quietly.
	helper.Kill(SIGKILL);
	// The signal alone does not mean that the process has ended, so the checks below must come
	// after this wait.
	helper.Wait();
	EXPECT_FALSE(viewMessenger.IsValid());
	bigtime_t started = system_time();
	BMessage late('hit!');
	EXPECT_NE(B_OK, viewMessenger.SendMessage(&late));
	EXPECT_NE(B_OK, toHelper.SendMessage('echo'));
	// Both failed sends together must take less than one second.
	EXPECT_LT(system_time() - started, 1000000);
}


TEST_F(RemoteMessagingTest, PointerFields_StayInTheirProcess)
{
	ChildProcess helper;
	ASSERT_TRUE(StartHelper(helper));
	BMessenger toHelper(kHelperSignature);

	BMessage echo('echo');
	echo.AddMessenger("reply", Recorder());
	echo.AddPointer("source", this);
	echo.AddString("text", "kept");
	BMessage nested('nest');
	// A pointer one level down, to show that nested messages are searched too and not just the
	// outer fields.
	nested.AddPointer("item", &nested);
	nested.AddInt32("index", 7);
	echo.AddMessage("nested", &nested);

	// Only this process's error output is captured, and only around the send, so the note about
	// pointer fields must come from the sending side.
	testing::internal::CaptureStderr();
	ASSERT_EQ(B_OK, toHelper.SendMessage(&echo));
	std::string log = testing::internal::GetCapturedStderr();
	EXPECT_NE(std::string::npos, log.find("pointer fields")) << log;
	EXPECT_TRUE(echo.HasPointer("source"));   // the caller's message is its own

	ASSERT_TRUE(fRecorder->WaitFor(1, 'echd'));
	BMessage back = fRecorder->Messages('echd')[0];
	EXPECT_FALSE(back.HasPointer("source"));
	EXPECT_FALSE(SocketTransport::HasPointerFields(back));
	EXPECT_STREQ("kept", back.GetString("text", ""));
	BMessage nestedBack;
	ASSERT_EQ(B_OK, back.FindMessage("nested", &nestedBack));
	EXPECT_EQ(7, nestedBack.GetInt32("index", -1));
	EXPECT_FALSE(nestedBack.HasPointer("item"));

	// A frame written by something other than our sender may still claim
	// pointer fields: the receiving side leaves them out in the same way and
	// delivers the rest.
	echo.AddInt32("raw", 1);
	// Unlike SendMessage, this flattens echo as it is, with both pointers still inside.
	std::vector<uint8> frame = MessageFrame(helper.Process(),
		SocketTransport::kApplicationToken, BPrivate::B_PREFERRED_TOKEN, echo);
	LocalSocket raw;
	ASSERT_EQ(B_OK, raw.Connect((fRuntime.SocketFolder() + "/"
		+ SocketTransport::TeamSocketName(helper.Process()).String()).c_str()));
	ASSERT_EQ(B_OK, raw.SendRaw(frame.data(), frame.size()));
	// The first echo is still recorded, so the second one makes two and is found at position 1.
	// Its "raw" field proves that it stems from the handwritten frame.
	ASSERT_TRUE(fRecorder->WaitFor(2, 'echd'));
	BMessage rawBack = fRecorder->Messages('echd')[1];
	EXPECT_EQ(1, rawBack.GetInt32("raw", 0));
	EXPECT_STREQ("kept", rawBack.GetString("text", ""));
	EXPECT_FALSE(SocketTransport::HasPointerFields(rawBack));
	ASSERT_EQ(B_OK, rawBack.FindMessage("nested", &nestedBack));
	EXPECT_EQ(7, nestedBack.GetInt32("index", -1));
}


TEST_F(RemoteMessagingTest, Sender_IsTheConnectionsPeerProcess)
{
	// Made here: no sender.
	BMessage local('locl');
	ASSERT_EQ(B_OK, Recorder().SendMessage(&local));
	ASSERT_TRUE(fRecorder->WaitFor(1, 'locl'));
	EXPECT_EQ(-1, BPrivate::sender_of(fRecorder->Messages('locl')[0]));

	// From the helper: the helper, as the connection's peer says.
	ChildProcess helper;
	ASSERT_TRUE(StartHelper(helper));
	BMessenger toHelper(kHelperSignature);
	BMessage echo('echo');
	echo.AddMessenger("reply", Recorder());
	ASSERT_EQ(B_OK, toHelper.SendMessage(&echo));
	ASSERT_TRUE(fRecorder->WaitFor(1, 'echd'));
	BMessage back = fRecorder->Messages('echd')[0];
	EXPECT_EQ(helper.Process(), BPrivate::sender_of(back));

	// A frame written straight into this process's socket by this process:
	// this process, whatever the frame names.
	BPrivate::MessengerIdentity recorder = BPrivate::identity_of(Recorder());
	BMessage raw('raw ');
	// The message claims to come from the helper, so a sender taken from its contents would give
	// the wrong process.
	raw.AddInt32("team", helper.Process());
	std::vector<uint8> frame = MessageFrame(BPrivate::current_team(), recorder.looperToken,
		recorder.handlerToken, raw);
	LocalSocket socket;
	ASSERT_EQ(B_OK, socket.Connect((fRuntime.SocketFolder() + "/"
		+ SocketTransport::TeamSocketName(BPrivate::current_team()).String()).c_str()));
	ASSERT_EQ(B_OK, socket.SendRaw(frame.data(), frame.size()));
	ASSERT_TRUE(fRecorder->WaitFor(1, 'raw '));
	EXPECT_EQ(BPrivate::current_team(), BPrivate::sender_of(fRecorder->Messages('raw ')[0]));

	// Copies keep it; bytes read back are nobody's.
	BMessage copy(back);
	EXPECT_EQ(helper.Process(), BPrivate::sender_of(copy));
	std::vector<char> bytes(back.FlattenedSize());
	ASSERT_EQ(B_OK, back.Flatten(bytes.data(), bytes.size()));
	// copy had the helper as its sender until here, so Unflatten must reset it and not merely
	// leave it unset.
	ASSERT_EQ(B_OK, copy.Unflatten(bytes.data(), bytes.size()));
	EXPECT_EQ(-1, BPrivate::sender_of(copy));
}


TEST_F(RemoteMessagingTest, BrokenOrForeignFrames_LeaveTheApplicationRunning)
{
	ChildProcess helper;
	ASSERT_TRUE(StartHelper(helper));
	BMessenger toHelper(kHelperSignature);
	const team_id team = helper.Process();
	const int32 application = SocketTransport::kApplicationToken;
	const int32 preferred = BPrivate::B_PREFERRED_TOKEN;

	BMessage bad('bad!');
	bad.AddString("text", "must not arrive");
	std::vector<uint8> corrupted = MessageFrame(team, application, preferred, bad);
	// Changes one byte near the end of the message. The frame's length and header stay right, so
	// only the check of the message itself can notice.
	corrupted[corrupted.size() - 3] ^= 0x5a;
	std::vector<uint8> cut = MessageFrame(team, application, preferred, bad);
	// The length at the front still announces the whole frame, but only half of it is there.
	cut.resize(cut.size() / 2);
	uint8 hugeLength[4];
	// Only the length is sent and no payload follows, so the refusal has to come from the number
	// itself.
	FrameReader::EncodeLength(100 * 1024 * 1024, hugeLength);
	std::string garbage = "\x01\x02garbage that is no frame at all";

	struct Case {
		const char* name;
		std::vector<uint8> bytes;
		bool closes;        // the connection is closed; otherwise only the message is dropped
		bool bySignature;   // sent to the signature's socket instead of the process's
	};
	// Bytes that make no proper frame or message cost the sender its connection. A sound frame
	// that names the wrong process or looper costs only that one message.
	const Case cases[] = {
		{ "garbage", std::vector<uint8>(garbage.begin(), garbage.end()), true, true },
		{ "100 MB length", std::vector<uint8>(hugeLength, hugeLength + 4), true, false },
		{ "wrong magic", MessageFrame(team, application, preferred, bad, 'XXXX'), true, false },
		{ "corrupted message", corrupted, true, true },
		{ "frame cut short", cut, true, false },
		{ "another process id", MessageFrame(team + 100000, application, preferred, bad),
			false, false },
		{ "unknown looper", MessageFrame(team, 987654, preferred, bad), false, false },
	};

	std::string folder = fRuntime.SocketFolder() + "/";
	int32 mark = 0;
	for (const Case& testCase : cases) {
		SCOPED_TRACE(testCase.name);
		LocalSocket raw;
		// The signature's slash is written as %2F in the socket's name, since a file name cannot
		// hold a slash.
		std::string path = folder + (testCase.bySignature
			? "application%2Fx-vnd.OwlTalk-IpcHelper"
			: SocketTransport::TeamSocketName(team).String());
		ASSERT_EQ(B_OK, raw.Connect(path.c_str()));
		ASSERT_EQ(B_OK, raw.SendRaw(testCase.bytes.data(), testCase.bytes.size()));

		// A numbered marker follows each case, from 1 up to 7, so a marker left over from an
		// earlier case cannot pass for this one.
		BMessage markMessage('mark');
		markMessage.AddInt32("index", ++mark);
		if (testCase.closes) {
			// The listener has no reason to close while it still waits for the rest, so this end
			// closes instead.
			if (std::string(testCase.name) == "frame cut short")
				raw.Close();   // the rest of the frame never comes
			else
				EXPECT_TRUE(ClosedByPeer(raw.Socket()));
			// The raw connection is gone by now, so the marker takes the ordinary way.
			ASSERT_EQ(B_OK, toHelper.SendMessage(&markMessage));
		} else {
			// Behind the dropped message on the same connection.
			std::vector<uint8> frame = MessageFrame(team, application, preferred, markMessage);
			// Its arrival shows that the connection survived, and that the dropped message ahead
			// of it in the same stream has been dealt with.
			ASSERT_EQ(B_OK, raw.SendRaw(frame.data(), frame.size()));
		}

		// The application goes on, and what it dropped never reached it.
		std::string line;
		std::string expected = "got mark " + std::to_string(mark);
		// The helper prints "got <code> <index>" for codes it does not know, so a delivered bad
		// message would show up as a line with "bad!" before the marker.
		while (helper.ReadLine(&line) && line != expected)
			EXPECT_EQ(std::string::npos, line.find("bad!")) << line;
		// The loop also ends when ReadLine gives up, and this check tells that from a marker that
		// was found.
		ASSERT_EQ(expected, line);
	}
}


TEST_F(RemoteMessagingTest, Send_ToAProcessThatNeverServedFailsQuietly)
{
	// A process id with no socket, and a messenger made of nothing.
	BMessenger nowhere = BPrivate::messenger_for(BPrivate::MessengerIdentity{ 999999, 1,
		BPrivate::B_PREFERRED_TOKEN });
	EXPECT_FALSE(nowhere.IsValid());
	BMessage message('none');
	// A messenger can be made for a target that does not exist; the error comes with the send. A
	// lookup by signature fails earlier, in the constructor's status.
	EXPECT_EQ(B_BAD_PORT_ID, nowhere.SendMessage(&message));
	status_t status;
	BMessenger byName("application/x-vnd.OwlTalk-NobodyRunsThis", -1, &status);
	EXPECT_EQ(B_APP_NOT_RUNNING, status);
	EXPECT_FALSE(byName.IsValid());
}
