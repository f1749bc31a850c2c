// The delivery state at the end of each sent line, on the offscreen
// display with a recording looper as the controller: the controller's
// MESSAGE_STATE and MESSAGE_NOT_SENT are posted by the test, in the orders
// a real session can give them. A line of several parts is as far as its
// least advanced part; a refusal is final; an answer for no line changes
// nothing; the states of earlier lines change without disturbing the later
// ones.

#include "ui/dialogs/ChatWindow.h"

#include "catalogue/Messages.h"
#include "tests/model/SettingsFolder.h"
#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <TextView.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

constexpr uint32 kFriend = 123;

class ChatWindowDeliveryTest : public WindowFixture {
protected:
	void SetUp() override
	{
		fOwner.AddContact(kFriend, "Friend");
		fWindow = new ChatWindow(nullptr, &fOwner, kFriend);
		fWindow->SetController(BMessenger(fController));
		fWindow->SetLocalTimeSource(FixedLocalTime(9, 5));
		Open(fWindow);
		ShowAndWait(fWindow);
	}

	void TearDown() override
	{
		WindowFixture::TearDown();
		fController->End();
	}

	// Types the line, presses Enter; the window's number for it.
	int32 Say(const char* text)
	{
		size_t before = fController->Received(SEND_MESSAGE).size();
		EXPECT_EQ(WindowTesting::TypeText(fWindow, text), B_OK);
		EXPECT_EQ(WindowTesting::TypeKey(fWindow, "\n"), B_OK);
		EXPECT_TRUE(fController->WaitFor(SEND_MESSAGE, before + 1));
		std::vector<BMessage> sent = fController->Received(SEND_MESSAGE);
		return sent.empty() ? -1 : sent.back().GetInt32("line", -1);
	}

	void State(int32 line, std::initializer_list<int32> seqs, int32 state)
	{
		BMessage message(MESSAGE_STATE);
		if (line >= 0)
			message.AddInt32("line", line);
		for (int32 seq : seqs)
			message.AddInt32("seq", seq);
		message.AddInt32("state", state);
		ASSERT_EQ(fWindow->PostMessage(&message), B_OK);
	}

	void Refused(int32 seq, const char* reason)
	{
		BMessage message(MESSAGE_NOT_SENT);
		if (seq >= 0)
			message.AddInt32("seq", seq);
		message.AddString("reason", reason);
		ASSERT_EQ(fWindow->PostMessage(&message), B_OK);
	}

	std::string Conversation()
	{
		EXPECT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		BAutolock locker(fWindow);
		return static_cast<BTextView*>(fWindow->FindView("chat view"))->Text();
	}

	// The colour of the text at `offset`.
	rgb_color ColorAt(int32 offset)
	{
		BAutolock locker(fWindow);
		BTextView* view = static_cast<BTextView*>(fWindow->FindView("chat view"));
		BFont font;
		rgb_color color = {};
		view->GetFontAndColor(offset, &font, &color);
		return color;
	}

	SettingsFolder fSettings;
	TestOwner fOwner;
	RecordingLooper* fController = new RecordingLooper;
	ChatWindow* fWindow = nullptr;
};

}	// namespace


TEST_F(ChatWindowDeliveryTest, EachLineShowsItsOwnState)
{
	int32 first = Say("raz");
	int32 second = Say("dwa");
	ASSERT_GT(first, 0);
	ASSERT_NE(first, second);
	// Nothing is shown before the controller has sent them.
	EXPECT_EQ(Conversation(), "[09:05] Ja: raz\n[09:05] Ja: dwa\n");

	// The first in two parts.
	State(first, {10, 11}, kDeliverySent);
	State(second, {12}, kDeliverySent);
	EXPECT_EQ(Conversation(), "[09:05] Ja: raz (sent)\n[09:05] Ja: dwa (sent)\n");

	// One part is not the line.
	State(-1, {10}, kDeliveryDelivered);
	EXPECT_EQ(Conversation(), "[09:05] Ja: raz (sent)\n[09:05] Ja: dwa (sent)\n");
	State(-1, {11}, kDeliveryKept);
	EXPECT_EQ(Conversation(), "[09:05] Ja: raz (kept by the server)\n[09:05] Ja: dwa (sent)\n");
	State(-1, {11}, kDeliveryDelivered);
	EXPECT_EQ(Conversation(), "[09:05] Ja: raz (delivered)\n[09:05] Ja: dwa (sent)\n");
	// An answer that comes late does not take it back.
	State(-1, {10}, kDeliverySent);
	EXPECT_EQ(Conversation(), "[09:05] Ja: raz (delivered)\n[09:05] Ja: dwa (sent)\n");

	// The second is refused, for good.
	Refused(12, "mailbox full");
	EXPECT_EQ(Conversation(),
		"[09:05] Ja: raz (delivered)\n[09:05] Ja: dwa (refused: mailbox full)\n");
	State(-1, {12}, kDeliveryDelivered);
	EXPECT_EQ(Conversation(),
		"[09:05] Ja: raz (delivered)\n[09:05] Ja: dwa (refused: mailbox full)\n");

	// Grey states, the refusal in the notice colour; the texts stay white.
	std::string text = Conversation();
	EXPECT_TRUE(ColorNear(ColorAt(int32(text.find("(delivered)"))), ChatWindow::kStateColor, 0));
	EXPECT_TRUE(ColorNear(ColorAt(int32(text.find("(refused"))), ChatWindow::kNoticeColor, 0));
	EXPECT_TRUE(ColorNear(ColorAt(int32(text.find("dwa"))), ChatWindow::kTextColor, 0));
}


TEST_F(ChatWindowDeliveryTest, AnswersForNoLine_ChangeNothingAndOtherRefusalsAreNotices)
{
	int32 line = Say("raz");
	State(line, {20}, kDeliverySent);
	EXPECT_EQ(Conversation(), "[09:05] Ja: raz (sent)\n");
	State(-1, {99}, kDeliveryDelivered);
	State(line + 7, {21}, kDeliverySent);
	State(-1, {21}, kDeliveryDelivered);
	EXPECT_EQ(Conversation(), "[09:05] Ja: raz (sent)\n");
	// Not sent at all (no session), or refused for a line this window
	// does not hold (sent from a window closed since): the notice line.
	Refused(-1, "not connected");
	Refused(98, "blocked");
	EXPECT_EQ(Conversation(),
		"[09:05] Ja: raz (sent)\nnot sent: not connected\nnot sent: blocked\n");
	// The state of the line above them still changes in its place.
	State(-1, {20}, kDeliveryDelivered);
	EXPECT_EQ(Conversation(),
		"[09:05] Ja: raz (delivered)\nnot sent: not connected\nnot sent: blocked\n");
}
