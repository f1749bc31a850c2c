// Typing notifications through the real session: OwlTalk's Network logged
// in to the GG test server as Alice, a real ChatWindow on the offscreen
// display for the contact "Ala" (Bob's number), and Bob as a second libgadu
// user. What Alice types reaches Bob as typing notices, and the notice
// ends when the line is sent, emptied or left alone, or the window closed;
// Bob's typing shows in
// the window's title until he stops, his message arrives or his notice
// runs out.

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "ui/dialogs/ChatWindow.h"

#include "tests/net/GGServerFixture.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <Autolock.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>


namespace {

const char* const kTitle = "Ala (7654321)";
const char* const kTypingTitle = "Ala (7654321) – Ala pisze…";

class ChatTypingTest : public GGServerTest {
protected:
	// The profile's protocol setting (Profile::kProtocolGG8 or the default).
	virtual int32 Protocol() const { return Profile::kProtocolGG10; }

	void SetUp() override
	{
		GGServerTest::SetUp();
		if (HasFatalFailure())
			return;
		Profile* profile = fOwner.GetProfile();
		profile->SetUIN(kAlice);
		profile->SetPassword("secret");
		profile->SetServerHost("127.0.0.1");
		profile->SetServerPort(server.Port());
		profile->SetAutoStatus(GG_STATUS_AVAIL);
		profile->SetNeedImport(false);
		profile->SetProtocol(Protocol());
		profile->GetUserlist()->SetValid(true);
		fOwner.AddContact(kBob, "Ala");
		fOwner.SetReportTarget(BMessenger(fReports));

		fNetwork = new Network(profile);
		fNetwork->GotWindow(&fOwner);
		fNetwork->Login();
		ASSERT_TRUE(fReports->WaitForString(SET_CONN_DESCRIPTION, "desc", "Connected"));
		ASSERT_TRUE(server.WaitForLogin(kAlice, kTimeout));
		ASSERT_TRUE(LogIn(fBob, kBob));
	}

	void TearDown() override
	{
		if (fNetwork != nullptr) {
			fNetwork->GotWindow(nullptr);
			fNetwork->Quit();
		}
		fReports->End();
	}

	// The conversation with Bob, opened as a double click in the list does.
	ChatWindow* OpenWindow()
	{
		BMessage open(OPEN_MESSAGE);
		open.AddInt32("who", static_cast<int32>(kBob));
		fNetwork->PostMessage(&open);
		ChatWindow* window = fOwner.WaitForWindow(1);
		if (window != nullptr)
			EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		return window;
	}

	// The length of the next typing notice Bob gets from Alice; -1 when
	// none comes in time. Other events are skipped.
	int NextTypingAtBob(std::chrono::milliseconds timeout = kTimeout)
	{
		GGEvent event = fBob.WaitForEvent(GG_EVENT_TYPING_NOTIFICATION, timeout);
		if (!event)
			return -1;
		EXPECT_EQ(event->event.typing_notification.uin, kAlice);
		return event->event.typing_notification.length;
	}

	// Waits until Bob hears that Alice stopped typing.
	::testing::AssertionResult BobHearsTheStop()
	{
		auto end = std::chrono::steady_clock::now() + kTimeout;
		while (std::chrono::steady_clock::now() < end) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				end - std::chrono::steady_clock::now());
			int length = NextTypingAtBob(left);
			if (length == 0)
				return ::testing::AssertionSuccess();
			if (length < 0)
				break;
		}
		return ::testing::AssertionFailure() << "Bob heard no end of the typing";
	}

public:
	// What Bob's client does (the cases of the tables call these).
	void BobTypes(int length)
	{
		ASSERT_EQ(gg_typing_notification(fBob.Session(), kAlice, length), 0);
	}

	void BobSays(const char* text)
	{
		ASSERT_GE(gg_send_message(fBob.Session(), GG_CLASS_CHAT, kAlice,
			reinterpret_cast<const unsigned char*>(text)), 0);
	}

protected:

	static std::string Title(ChatWindow* window)
	{
		BMessenger messenger(window);
		if (!messenger.LockTarget())
			return std::string();
		std::string title = window->Title();
		window->Unlock();
		return title;
	}

	// Nothing tells the test when the title changed: it looks every few
	// milliseconds until the deadline.
	static ::testing::AssertionResult WaitForTitle(ChatWindow* window, const std::string& title)
	{
		bigtime_t deadline = system_time() + 10000000;
		std::string seen;
		while (system_time() < deadline) {
			seen = Title(window);
			if (seen == title)
				return ::testing::AssertionSuccess();
			snooze(5000);
		}
		return ::testing::AssertionFailure() << "the title is \"" << seen << "\"";
	}

	TestOwner fOwner;
	RecordingLooper* fReports = new RecordingLooper;
	Network* fNetwork = nullptr;
	GGTestClient fBob;
};


// How the user's typing ends, and what must reach Bob before the end notice.
struct UserStops {
	const char* name;
	std::function<void(ChatWindow*)> stop;
	// The line reached Bob as a message.
	bool sent;
};

void PrintTo(const UserStops& stops, std::ostream* out) { *out << stops.name; }

class ChatTypingStopTest : public ChatTypingTest,
	public ::testing::WithParamInterface<UserStops> {};


TEST_P(ChatTypingStopTest, BobSeesTheTypingAndItsEnd)
{
	ChatWindow* window = OpenWindow();
	ASSERT_NE(window, nullptr);
	{
		BAutolock lock(window);
		// Short waits for the line left alone; the other cases end long
		// before these run out.
		window->SetTypingTiming(400000, 3000000, 8000000);
	}
	ASSERT_EQ(WindowTesting::TypeText(window, "cze\xc5\x9b\xc4\x87"), B_OK);
	int length = NextTypingAtBob();
	EXPECT_GT(length, 0) << "no typing notice while Alice types";

	GetParam().stop(window);
	ASSERT_TRUE(BobHearsTheStop());
	// The line went out before the end notice (on the way to it, the wait
	// skipped it), or not at all.
	const std::vector<int>& skipped = fBob.SkippedTypes();
	EXPECT_EQ(std::find(skipped.begin(), skipped.end(), GG_EVENT_MSG) != skipped.end(),
		GetParam().sent);
	// And nothing more after the end.
	EXPECT_EQ(NextTypingAtBob(kQuietPeriod), -1);
}


INSTANTIATE_TEST_SUITE_P(Ends, ChatTypingStopTest, ::testing::Values(
	UserStops{ "LineSent",
		[](ChatWindow* window) { ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK); },
		true },
	UserStops{ "LineEmptied",
		[](ChatWindow* window) {
			for (int i = 0; i < 5; i++)
				ASSERT_EQ(WindowTesting::TypeKey(window, "\b"), B_OK);
		},
		false },
	UserStops{ "LineLeftAlone", [](ChatWindow*) {}, false },
	UserStops{ "WindowClosed",
		[](ChatWindow* window) { ASSERT_EQ(WindowTesting::PressCloseBox(window), B_OK); },
		false }),
	[](const ::testing::TestParamInfo<UserStops>& info) { return info.param.name; });


// How Bob's typing ends in Alice's window.
struct PeerStops {
	const char* name;
	std::function<void(ChatTypingTest&)> stop;
};

void PrintTo(const PeerStops& stops, std::ostream* out) { *out << stops.name; }

class ChatPeerTypingTest : public ChatTypingTest,
	public ::testing::WithParamInterface<PeerStops> {};


TEST_P(ChatPeerTypingTest, TheTitleShowsItUntilItEnds)
{
	ChatWindow* window = OpenWindow();
	ASSERT_NE(window, nullptr);
	{
		BAutolock lock(window);
		window->SetTypingTiming(5000000, 3000000, 500000);
	}
	EXPECT_EQ(Title(window), kTitle);
	BobTypes(3);
	ASSERT_TRUE(WaitForTitle(window, kTypingTitle));
	GetParam().stop(*this);
	EXPECT_TRUE(WaitForTitle(window, kTitle));
}


INSTANTIATE_TEST_SUITE_P(Ends, ChatPeerTypingTest, ::testing::Values(
	PeerStops{ "StopNotice", [](ChatTypingTest& test) { test.BobTypes(0); } },
	PeerStops{ "MessageArrives", [](ChatTypingTest& test) { test.BobSays("hej"); } },
	PeerStops{ "NoticeRunsOut", [](ChatTypingTest&) {} }),
	[](const ::testing::TestParamInfo<PeerStops>& info) { return info.param.name; });


// A notice that keeps coming keeps the text up past the time-out of one.
TEST_F(ChatTypingTest, PeerTypingOn_KeepsTheText)
{
	ChatWindow* window = OpenWindow();
	ASSERT_NE(window, nullptr);
	{
		BAutolock lock(window);
		window->SetTypingTiming(5000000, 3000000, 1500000);
	}
	BobTypes(1);
	ASSERT_TRUE(WaitForTitle(window, kTypingTitle));
	// Bob types on for longer than one notice lasts, a notice every 0.3 s.
	for (int i = 2; i < 8; i++) {
		snooze(300000);
		BobTypes(i);
		EXPECT_EQ(Title(window), kTypingTitle) << "gone after " << i - 1 << " notices";
	}
	EXPECT_TRUE(WaitForTitle(window, kTitle));
}


// A session at the GG 8 setting has no typing notices: none goes out, and
// the line does.
class ChatTypingGG8Test : public ChatTypingTest {
protected:
	int32 Protocol() const override { return Profile::kProtocolGG8; }
};


TEST_F(ChatTypingGG8Test, NoNoticeGoesOut)
{
	ChatWindow* window = OpenWindow();
	ASSERT_NE(window, nullptr);
	ASSERT_EQ(WindowTesting::TypeText(window, "cze\xc5\x9b\xc4\x87"), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	EXPECT_TRUE(fBob.WaitForEvent(GG_EVENT_MSG, kTimeout));
	// Bob's wait for the message skipped no typing notice.
	const std::vector<int>& skipped = fBob.SkippedTypes();
	EXPECT_EQ(std::find(skipped.begin(), skipped.end(), GG_EVENT_TYPING_NOTIFICATION),
		skipped.end());
	EXPECT_EQ(NextTypingAtBob(kQuietPeriod), -1);
}


// Typing with no window open opens none: only a message does.
TEST_F(ChatTypingTest, PeerTypingWithoutAWindow_OpensNone)
{
	BobTypes(4);
	ASSERT_TRUE(server.WaitForLogLine("typing to 1234567", kTimeout));
	EXPECT_EQ(fOwner.WaitForWindow(1, 0.3), nullptr);
}

}	// namespace
