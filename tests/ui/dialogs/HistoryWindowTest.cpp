// The history window over a real history file: the conversations newest
// first with their names, the chosen one's lines, a search of every
// conversation that finds Polish words typed without their marks, and the
// deletion of one contact's history only once the user said "Delete".

#include "ui/dialogs/HistoryWindow.h"

#include "catalogue/Messages.h"
#include "history/HistoryStore.h"
#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/platform/storage/TemporaryFolder.h"

#include <TextControl.h>
#include <TextView.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>


namespace {

// Writes five records of three contacts into a history store in a temporary folder, opens the
// history window on it and compares what the window shows with what was written. The window is
// driven by posted messages, and its text and contact list are read under its lock. SetUp has to
// see the records written before a window opens, as the expected order and lines rest on them. The
// deletion test asks the store as well as the window.
constexpr uint32 kZosia = 100;
constexpr uint32 kJan = 200;
constexpr uint32 kStranger = 300;

class HistoryWindowTest : public WindowFixture {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.IsValid());
		fStore = std::make_shared<HistoryStore>((fFolder / "History.db").c_str());
		// The times decide the expected order through each contact's latest record: Jan 5000,
		// Zosia 4000, the stranger 1000.
		Add(kStranger, HistoryRecord::kIncoming, "kto tu?", 1000);
		Add(kJan, HistoryRecord::kIncoming, "idzie żółw", 2000);
		Add(kZosia, HistoryRecord::kOutgoing, "cześć Zosiu", 3000);
		Add(kZosia, HistoryRecord::kIncoming, "mam żółwia w łódce", 4000);
		Add(kJan, HistoryRecord::kOutgoing, "nic", 5000);
		// Add keeps just the ticket of the latest Append, so this one wait is for the fifth
		// record.
		ASSERT_TRUE(fStore->WaitUntilWritten(fLastTicket, 5000000));
	}

	void Add(uint32 contact, int32 direction, const char* text, int64 time)
	{
		HistoryRecord record;
		record.contact = contact;
		record.direction = direction;
		record.text = text;
		record.timeSent = record.timeReceived = time;
		fLastTicket = fStore->Append(record);
	}

	HistoryWindow* MakeShown(uint32 contact)
	{
		// The stranger gets no name here but must still be listed.
		HistoryWindow::Names names{{kZosia, "Zosia"}, {kJan, "Jan"}};
		HistoryWindow* window = new HistoryWindow(fStore, names, "Ja", contact);
		Open(window);
		ShowAndWait(window);
		return window;
	}

	static std::string Text(BWindow* window)
	{
		BAutolock locker(window);
		return static_cast<BTextView*>(window->FindView("history text"))->Text();
	}

	void Search(BWindow* window, const char* words)
	{
		{
			// The lock ends with this block, before the message is posted: the window's thread
			// needs it to handle the search that Idle waits for.
			BAutolock locker(window);
			static_cast<BTextControl*>(window->FindView("search field"))->SetText(words);
		}
		ASSERT_EQ(window->PostMessage(HISTORY_SEARCH), B_OK);
		Idle(window);
	}

	std::vector<uint32> Listed(HistoryWindow* window)
	{
		BAutolock locker(window);
		return window->ListedContacts();
	}

	TemporaryFolder fFolder;
	std::shared_ptr<HistoryStore> fStore;
	int64 fLastTicket = 0;
};

}	// namespace


TEST_F(HistoryWindowTest, Conversations_NewestFirstWithTheChosenOnesLines)
{
	HistoryWindow* window = MakeShown(kZosia);
	EXPECT_EQ(Listed(window), (std::vector<uint32>{kJan, kZosia, kStranger}));
	std::string text = Text(window);
	EXPECT_NE(text.find("Ja: cześć Zosiu\n"), std::string::npos) << text;
	EXPECT_NE(text.find("Zosia (100): mam żółwia w łódce\n"), std::string::npos) << text;
	// Jan's line ends in "żółw" and a line break, which Zosia's "żółwia" cannot match, so a hit
	// would mean that Jan's line is shown too.
	EXPECT_EQ(text.find("żółw\n"), std::string::npos) << text;
	BAutolock locker(window);
	EXPECT_EQ(window->ChosenContact(), kZosia);
}


TEST_F(HistoryWindowTest, Search_FindsEveryConversationsWordsWithoutTheirMarks)
{
	HistoryWindow* window = MakeShown(kZosia);
	Search(window, "zolw");
	std::string text = Text(window);
	size_t zosia = text.find("Zosia (100): mam żółwia w łódce");
	size_t jan = text.find("Jan (200): idzie żółw");
	ASSERT_NE(zosia, std::string::npos) << text;
	ASSERT_NE(jan, std::string::npos) << text;
	// Newest first.
	EXPECT_LT(zosia, jan);
	EXPECT_EQ(text.find("cześć"), std::string::npos) << text;

	Search(window, "lodce zolwia");
	// Jan's "idzie żółw" holds neither word: "zolwia" is longer than his "żółw", so he drops out
	// although "zolw" found him.
	EXPECT_EQ(Text(window).find("Jan"), std::string::npos) << Text(window);
	Search(window, "hipopotam");
	EXPECT_EQ(Text(window), "Nothing found.");
	// An empty field shows the chosen conversation again.
	Search(window, "");
	EXPECT_NE(Text(window).find("cześć Zosiu"), std::string::npos);
}


TEST_F(HistoryWindowTest, Delete_RemovesOneContactsHistoryOnlyWhenConfirmed)
{
	HistoryWindow* window = MakeShown(kZosia);
	// The answer is posted directly, with no alert on screen: "which" 0 is the refusal and 1,
	// further down, the consent.
	BMessage cancel(HISTORY_DELETE_CONFIRMED);
	cancel.AddInt32("uin", static_cast<int32>(kZosia));
	cancel.AddInt32("which", 0);
	ASSERT_EQ(window->PostMessage(&cancel), B_OK);
	Idle(window);
	EXPECT_EQ(fStore->Page(kZosia, 0, 10).size(), 2u);

	BMessage confirmed(HISTORY_DELETE_CONFIRMED);
	confirmed.AddInt32("uin", static_cast<int32>(kZosia));
	confirmed.AddInt32("which", 1);
	ASSERT_EQ(window->PostMessage(&confirmed), B_OK);
	// The list follows once the writer has done it.
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// The deletion is not finished when PostMessage returns, so the list is polled every 2 ms, and
	// the deadline turns a missing update into a failure instead of a hang.
	while (Listed(window) != std::vector<uint32>{kJan, kStranger}) {
		ASSERT_LT(std::chrono::steady_clock::now(), end) << "the list was not read again";
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	EXPECT_TRUE(fStore->Page(kZosia, 0, 10).empty());
	EXPECT_EQ(fStore->Page(kJan, 0, 10).size(), 2u);
	// The word stood in Zosia's deleted record alone, so the search must lose it together with her
	// page.
	EXPECT_TRUE(fStore->Search("lodce", 10).empty());
}
