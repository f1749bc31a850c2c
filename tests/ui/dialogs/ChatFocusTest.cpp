// Incoming messages never take the keyboard: a real Network (never logged
// in) gets GOT_MESSAGE as from its connection thread and hands the text to
// real ChatWindows on the offscreen display, while another window is the
// one the user types in. A message that opens a window opens it behind the
// user's; a message for a window in the background marks it (an unread
// count before its title, the urgency hint) instead of raising it; the
// user's own opening of the conversation raises it and clears the marks.

#include "catalogue/Messages.h"
#include "net/Network.h"
#include "ui/dialogs/ChatWindow.h"

#include "tests/model/SettingsFolder.h"
#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <DisplayTesting.h>
#include <TextControl.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32 kFriend = 123;
constexpr uint32 kStranger = 555;
constexpr bigtime_t kTimeout = 10000000;

class ChatFocusTest : public WindowFixture {
protected:
	void SetUp() override
	{
		fOwner.AddContact(kFriend, "Friend");
		fNetwork = new Network(fOwner.GetProfile());
		fNetwork->GotWindow(&fOwner);

		// The window the user is typing in.
		fTyping = Open(new BWindow(BRect(600, 100, 900, 200), "typing", B_TITLED_WINDOW, 0));
		fTypingField = new BTextControl(BRect(10, 10, 290, 40), "field", "", "", nullptr);
		fTyping->AddChild(fTypingField);
		fTypingField->MakeFocus(true);
		ShowAndWait(fTyping);
		ASSERT_TRUE(WaitUntilActive(fTyping));
	}

	void TearDown() override
	{
		// The controller quits its conversation windows.
		fNetwork->GotWindow(nullptr);
		fNetwork->Quit();
		WindowFixture::TearDown();
	}

	void MessageFrom(uint32 uin, const char* text)
	{
		BMessage message(GOT_MESSAGE);
		message.AddInt32("who", static_cast<int32>(uin));
		message.AddString("msg", text);
		ASSERT_EQ(fNetwork->PostMessage(&message), B_OK);
	}

	// The user's own opening of the conversation (a double click on the
	// row, the tray, a notification all post this).
	void UserOpens(uint32 uin)
	{
		BMessage message(OPEN_MESSAGE);
		message.AddInt32("who", static_cast<int32>(uin));
		ASSERT_EQ(fNetwork->PostMessage(&message), B_OK);
	}

	static std::string Title(BWindow* window)
	{
		BAutolock locker(window);
		return window->Title();
	}

	// Nothing tells the test when a window's title changed: it looks every
	// few milliseconds until the deadline.
	static ::testing::AssertionResult WaitForTitle(BWindow* window, const std::string& title)
	{
		bigtime_t deadline = system_time() + kTimeout;
		std::string seen;
		while (system_time() < deadline) {
			seen = Title(window);
			if (seen == title)
				return ::testing::AssertionSuccess();
			snooze(5000);
		}
		return ::testing::AssertionFailure() << "the title is \"" << seen << "\"";
	}

	static ::testing::AssertionResult WaitForLine(BWindow* window, const std::string& text)
	{
		bigtime_t deadline = system_time() + kTimeout;
		while (system_time() < deadline) {
			{
				BAutolock locker(window);
				BTextView* chat = static_cast<BTextView*>(window->FindView("chat view"));
				if (std::string(chat->Text()).find(text) != std::string::npos)
					return ::testing::AssertionSuccess();
			}
			snooze(5000);
		}
		return ::testing::AssertionFailure() << "no line with \"" << text << "\"";
	}

	// The display server's active window and the window's own idea of it.
	static bool WaitUntilActive(BWindow* window)
	{
		bigtime_t deadline = system_time() + kTimeout;
		while (system_time() < deadline) {
			if (WindowTesting::WaitForIdle(window) != B_OK)
				return false;
			BAutolock locker(window);
			if (DisplayTesting::ActiveWindow() == window->DisplayWindow() && window->IsActive())
				return true;
			snooze(5000);
		}
		return false;
	}

	// What the display server and the window tell after everything posted
	// so far (including the focus changes the showing caused) was handled.
	static display_window_info Settled(BWindow* window)
	{
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		EXPECT_EQ(WindowTesting::SyncDisplay(), B_OK);
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		display_window_info info;
		EXPECT_EQ(WindowTesting::GetInfo(window, &info), B_OK);
		return info;
	}

	// Frames the windows keep go nowhere near the user's own settings.
	SettingsFolder fSettings;
	TestOwner fOwner;
	Network* fNetwork = nullptr;
	BWindow* fTyping = nullptr;
	BTextControl* fTypingField = nullptr;
};

}	// namespace


TEST_F(ChatFocusTest, AMessageThatOpensAWindow_LeavesTheKeyboardWhereTheUserIs)
{
	MessageFrom(kFriend, "hej");
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(WaitForTitle(window, "(1) Friend (123)"));

	display_window_info info = Settled(window);
	EXPECT_TRUE(info.visible);
	EXPECT_TRUE(info.attention);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), fTyping->DisplayWindow());
	EXPECT_TRUE(WaitUntilActive(fTyping));
	{
		BAutolock locker(window);
		EXPECT_FALSE(window->IsActive());
	}
	// Keys still reach the field the user was typing in.
	ASSERT_EQ(WindowTesting::TypeText(fTyping, "abc"), B_OK);
	Idle(fTyping);
	BAutolock locker(fTyping);
	EXPECT_STREQ(fTypingField->Text(), "abc");
}


TEST_F(ChatFocusTest, AMessageForAWindowBehind_MarksItAndTheUsersOpeningClearsTheMarks)
{
	MessageFrom(kStranger, "pierwsza");
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(WaitForTitle(window, "(1) [Stranger] (555)"));
	MessageFrom(kStranger, "druga");
	MessageFrom(kStranger, "trzecia");
	ASSERT_TRUE(WaitForTitle(window, "(3) [Stranger] (555)"));
	display_window_info info = Settled(window);
	EXPECT_TRUE(info.attention);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), fTyping->DisplayWindow());
	EXPECT_EQ(fOwner.Made().size(), 1u);

	// The user opens the conversation: it comes forward, the marks go.
	UserOpens(kStranger);
	ASSERT_TRUE(WaitUntilActive(window));
	ASSERT_TRUE(WaitForTitle(window, "[Stranger] (555)"));
	info = Settled(window);
	EXPECT_FALSE(info.attention);
	{
		BAutolock locker(window);
		EXPECT_EQ(window->CountUnread(), 0);
	}

	// A message for the window the user is in marks nothing.
	MessageFrom(kStranger, "czwarta");
	ASSERT_TRUE(WaitForLine(window, "czwarta"));
	info = Settled(window);
	EXPECT_FALSE(info.attention);
	EXPECT_EQ(Title(window), "[Stranger] (555)");

	// Back in the other window, the next one marks it again, without
	// taking the keyboard.
	fTyping->Activate();
	ASSERT_TRUE(WaitUntilActive(fTyping));
	MessageFrom(kStranger, "piąta");
	ASSERT_TRUE(WaitForTitle(window, "(1) [Stranger] (555)"));
	info = Settled(window);
	EXPECT_TRUE(info.attention);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), fTyping->DisplayWindow());
}


TEST_F(ChatFocusTest, TheUsersOwnOpening_ShowsTheNewWindowInFront)
{
	UserOpens(kFriend);
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(WaitUntilActive(window));
	EXPECT_EQ(Title(window), "Friend (123)");
	BAutolock locker(window);
	BTextControl* say = static_cast<BTextControl*>(window->FindView("say control"));
	EXPECT_EQ(window->CurrentFocus(), say->TextView());
}
