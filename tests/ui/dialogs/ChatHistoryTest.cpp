// A conversation window over a real history file: it opens with the newest
// 50 stored lines of its contact above the separator, new lines under it;
// the mouse wheel at the top brings the page before, leaving in sight what
// was there; a message kept by the server shows when it was sent and that it
// came while the user was away; a message already among the stored lines is
// not shown again.

#include "ui/dialogs/ChatWindow.h"

#include "catalogue/Messages.h"
#include "history/HistoryStore.h"
#include "net/Network.h"
#include "ui/dialogs/ChatHistoryLines.h"
#include "ui/dialogs/ChatLineStates.h"
#include "tests/model/SettingsFolder.h"
#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <ScrollView.h>
#include <TextView.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <libgadu.h>

#include <map>
#include <string>
#include <sys/stat.h>


namespace {

constexpr uint32 kFriend = 123;
constexpr uint32 kOther = 456;
constexpr int kStored = 120;

class ChatHistoryTest : public WindowFixture {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fSettings.IsValid());
		ASSERT_EQ(mkdir(fSettings.ProfileFolder("Ja").c_str(), 0700), 0);
		fOwner.AddContact(kFriend, "Friend");
	}

	void TearDown() override
	{
		WindowFixture::TearDown();
		if (fNetwork != nullptr && fNetwork->Lock())
			fNetwork->Quit();
		fController->End();
	}

	// `count` lines of kFriend ("line 0" oldest; every third one the
	// user's own) and a few of another contact's between them.
	void Store(int count, const std::function<void(int, HistoryRecord&)>& change = {})
	{
		HistoryStore store(fSettings.File("Ja", HistoryStore::kFileName).c_str());
		ASSERT_EQ(store.InitCheck(), B_OK);
		int64 ticket = 0;
		for (int index = 0; index < count; index++) {
			HistoryRecord record;
			record.contact = kFriend;
			record.text = "line " + std::to_string(index);
			record.direction = index % 3 == 2 ? HistoryRecord::kOutgoing
				: HistoryRecord::kIncoming;
			record.timeSent = record.timeReceived = time(nullptr) - 3600;
			if (change)
				change(index, record);
			ticket = store.Append(record);
			if (index % 10 == 0) {
				HistoryRecord other;
				other.contact = kOther;
				other.text = "other " + std::to_string(index);
				ticket = store.Append(other);
			}
		}
		ASSERT_TRUE(store.WaitUntilWritten(ticket, 5000000));
	}

	ChatWindow* MakeShown()
	{
		fNetwork = new Network(fOwner.GetProfile());
		ChatWindow* window = new ChatWindow(fNetwork, &fOwner, kFriend);
		window->SetController(BMessenger(fController));
		Open(window);
		ShowAndWait(window);
		return window;
	}

	static BTextView* ChatView(BWindow* window)
	{
		return static_cast<BTextView*>(window->FindView("chat view"));
	}

	std::vector<std::string> Lines(BWindow* window)
	{
		BAutolock locker(window);
		std::string text = ChatView(window)->Text();
		std::vector<std::string> lines;
		size_t start = 0;
		for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
			lines.push_back(text.substr(start, end - start));
		return lines;
	}

	// The text of the first line in sight (below the text rectangle's
	// margin).
	std::string TopLine(BWindow* window)
	{
		BAutolock locker(window);
		BTextView* view = ChatView(window);
		int32 line = view->LineAt(BPoint(0, view->Bounds().top + view->TextRect().top + 1));
		std::string text = view->Text();
		int32 start = view->OffsetAt(line);
		size_t end = text.find('\n', static_cast<size_t>(start));
		return text.substr(static_cast<size_t>(start), end - static_cast<size_t>(start));
	}

	void Show(BWindow* window, const char* text, int64 historyId = 0)
	{
		BMessage message(SHOW_MESSAGE);
		message.AddString("msg", text);
		if (historyId > 0)
			message.AddInt64("history id", historyId);
		ASSERT_EQ(window->PostMessage(&message), B_OK);
	}

	static bool EndsWith(const std::string& text, const std::string& end)
	{
		return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(),
			end) == 0;
	}

	SettingsFolder fSettings;
	TestOwner fOwner;
	RecordingLooper* fController = new RecordingLooper;
	Network* fNetwork = nullptr;
};

}	// namespace


TEST_F(ChatHistoryTest, Opening_ShowsTheNewest50LinesAboveTheSeparatorAndNewOnesBelow)
{
	Store(kStored);
	ChatWindow* window = MakeShown();
	Show(window, "nowa wiadomość");
	Idle(window);

	std::vector<std::string> lines = Lines(window);
	ASSERT_EQ(lines.size(), 52u);
	EXPECT_TRUE(EndsWith(lines[0], "Friend: line 70")) << lines[0];
	EXPECT_TRUE(EndsWith(lines[1], "Ja: line 71")) << lines[1];
	EXPECT_TRUE(EndsWith(lines[49], "Ja: line 119")) << lines[49];
	EXPECT_EQ(lines[50], ChatHistoryLines::kSeparator);
	EXPECT_TRUE(EndsWith(lines[51], "Friend: nowa wiadomość")) << lines[51];
	for (const std::string& line : lines)
		EXPECT_EQ(line.find("other"), std::string::npos) << line;
	// Opened at the end, with the new line in sight.
	BAutolock locker(window);
	EXPECT_GT(ChatView(window)->Bounds().top, 0);
}


TEST_F(ChatHistoryTest, WheelAtTheTop_BringsTheOlderPageAndKeepsTheViewWhereItWas)
{
	Store(kStored);
	ChatWindow* window = MakeShown();
	{
		BAutolock locker(window);
		ChatView(window)->ScrollTo(0, 0);
	}
	Idle(window);
	ASSERT_TRUE(EndsWith(TopLine(window), "line 70")) << TopLine(window);

	BPoint middle;
	{
		BAutolock locker(window);
		middle = ChatView(window)->ConvertToScreen(ChatView(window)->Bounds()).LeftTop();
		middle = window->ConvertFromScreen(middle) + BPoint(50, 50);
	}
	ASSERT_EQ(WindowTesting::Wheel(window, middle, 0, -1), B_OK);
	Idle(window);
	std::vector<std::string> lines = Lines(window);
	ASSERT_EQ(lines.size(), 101u);
	EXPECT_TRUE(EndsWith(lines[0], "line 20")) << lines[0];
	// What the user was reading is still at the top.
	EXPECT_TRUE(EndsWith(TopLine(window), "line 70")) << TopLine(window);

	// Up to the very start: the last page is short, and then nothing more.
	for (int turn = 0; turn < 3; turn++) {
		{
			BAutolock locker(window);
			ChatView(window)->ScrollTo(0, 0);
		}
		ASSERT_EQ(WindowTesting::Wheel(window, middle, 0, -1), B_OK);
		Idle(window);
	}
	lines = Lines(window);
	ASSERT_EQ(lines.size(), static_cast<size_t>(kStored + 1));
	EXPECT_TRUE(EndsWith(lines[0], "Friend: line 0")) << lines[0];
}


TEST_F(ChatHistoryTest, KeptMessage_ShowsItsSentDateAndTheAwayMark)
{
	time_t sent = time(nullptr) - 3 * 24 * 3600;
	Store(3, [&](int index, HistoryRecord& record) {
		if (index == 1) {
			record.messageClass = GG_CLASS_CHAT | GG_CLASS_QUEUED;
			record.timeSent = sent;
			record.timeReceived = time(nullptr);
		}
	});
	ChatWindow* window = MakeShown();
	BMessage kept(SHOW_MESSAGE);
	kept.AddString("msg", "zostawiona");
	kept.AddInt64("time", static_cast<int64>(sent));
	kept.AddBool("queued", true);
	ASSERT_EQ(window->PostMessage(&kept), B_OK);
	Idle(window);

	BString stamp = ChatHistoryLines::Stamp(sent, time(nullptr));
	ASSERT_EQ(stamp.Length(), 19) << stamp.String();
	std::string away = std::string("Friend: line 1") + ChatHistoryLines::kAwayMark;
	std::vector<std::string> lines = Lines(window);
	ASSERT_EQ(lines.size(), 5u);
	EXPECT_EQ(lines[1], stamp.String() + away);
	EXPECT_EQ(lines[4], stamp.String() + std::string("Friend: zostawiona")
		+ ChatHistoryLines::kAwayMark);
}


TEST_F(ChatHistoryTest, MessageAlreadyAmongTheStoredLines_IsNotShownAgain)
{
	Store(2);
	ChatWindow* window = MakeShown();
	std::shared_ptr<HistoryStore> store = fNetwork->History();
	std::vector<HistoryRecord> page = store->Page(kFriend, 0, 10);
	ASSERT_EQ(page.size(), 2u);
	Show(window, "line 1", page[1].id);
	HistoryRecord later;
	later.contact = kFriend;
	later.text = "later";
	store->Append(later);
	Show(window, "later", later.id);
	Idle(window);
	std::vector<std::string> lines = Lines(window);
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_TRUE(EndsWith(lines[3], "Friend: later")) << lines[3];
}


namespace {

// The user's own lines end with their delivery state; a state that comes
// later replaces the mark of its own line, also after older lines went in
// above it.
class ChatLineStatesTest : public ChatHistoryTest {
protected:
	// The state stored with line `index` (the user's own ones).
	static int32 StoredState(int index)
	{
		switch (index) {
			case 68: return HistoryRecord::kSent;
			case 71: return HistoryRecord::kSent;
			case 116: return HistoryRecord::kQueued;
			case 119: return HistoryRecord::kWaiting;
			default: return HistoryRecord::kDelivered;
		}
	}

	int64 IdOf(int index)
	{
		std::string text = "line " + std::to_string(index);
		for (const HistoryRecord& record : fNetwork->History()->Page(kFriend, 0, 200)) {
			if (record.text == text)
				return record.id;
		}
		return 0;
	}

	void Tell(BWindow* window, int index, int32 state)
	{
		BMessage message(LINE_STATE);
		message.AddInt64("history id", IdOf(index));
		message.AddInt32("state", state);
		ASSERT_EQ(window->PostMessage(&message), B_OK);
	}

	// The 50 lines from `first` on say what they should: their text, and
	// for the user's own lines the mark of `states`.
	static void ExpectLines(const std::vector<std::string>& lines, int first,
		const std::map<int, int32>& states)
	{
		ASSERT_GE(lines.size(), 50u);
		for (int index = first; index < first + 50; index++) {
			std::string expected = "line " + std::to_string(index);
			if (index % 3 == 2) {
				auto state = states.find(index);
				expected += ChatLineStates::Mark(state != states.end() ? state->second
					: StoredState(index));
			}
			EXPECT_TRUE(EndsWith(lines[static_cast<size_t>(index - first)], expected))
				<< lines[static_cast<size_t>(index - first)] << " is not " << expected;
		}
	}
};

}	// namespace


TEST_F(ChatLineStatesTest, OwnLinesShowTheirState_AndALaterStateReplacesItsOwnMark)
{
	Store(kStored, [](int index, HistoryRecord& record) {
		if (record.direction == HistoryRecord::kOutgoing)
			record.state = StoredState(index);
	});
	ChatWindow* window = MakeShown();
	ExpectLines(Lines(window), 70, {});

	Tell(window, 71, HistoryRecord::kDelivered);
	Idle(window);
	ExpectLines(Lines(window), 70, {{71, HistoryRecord::kDelivered}});

	// The page before goes in above: the marks below move with their lines.
	{
		BAutolock locker(window);
		ChatView(window)->ScrollTo(0, 0);
	}
	Idle(window);
	BPoint middle;
	{
		BAutolock locker(window);
		middle = ChatView(window)->ConvertToScreen(ChatView(window)->Bounds()).LeftTop();
		middle = window->ConvertFromScreen(middle) + BPoint(50, 50);
	}
	ASSERT_EQ(WindowTesting::Wheel(window, middle, 0, -1), B_OK);
	Idle(window);
	ASSERT_EQ(Lines(window).size(), 101u);

	Tell(window, 119, HistoryRecord::kRefusedMailboxFull);
	Tell(window, 68, HistoryRecord::kDelivered);
	Tell(window, 116, HistoryRecord::kDelivered);
	Idle(window);
	std::map<int, int32> told = {{71, HistoryRecord::kDelivered},
		{119, HistoryRecord::kRefusedMailboxFull}, {68, HistoryRecord::kDelivered},
		{116, HistoryRecord::kDelivered}};
	std::vector<std::string> lines = Lines(window);
	// 20 to 69, 70 to 119, the separator.
	std::vector<std::string> newer(lines.begin() + 50, lines.end() - 1);
	EXPECT_EQ(lines[100], ChatHistoryLines::kSeparator);
	ExpectLines(std::vector<std::string>(lines.begin(), lines.begin() + 50), 20,
		{{68, HistoryRecord::kDelivered}});
	ExpectLines(newer, 70, told);
}
