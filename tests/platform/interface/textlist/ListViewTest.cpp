// BListView: rows added, removed and sorted keep their places, frames and
// selection; clicks, double clicks, Enter and the arrows select and invoke
// with the rows' "index"; the view never deletes a row; the scroll bar of
// its BScrollView follows the rows.

#include "TextListTestSupport.h"

#include <ListView.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include <memory>
#include <vector>

namespace {

// Tests a list first on its own, for order, frames and selection, then inside a scroll view in a
// shown window, for input and scrolling. The fixture creates and owns the rows while the lists
// only point to them, and a counter of living rows shows whether a list deleted one. Input tests
// click at points worked out from row frames and read the row numbers from the "index" fields of
// logged messages. Since the rows have fixed heights, positions can be given as plain numbers.
constexpr uint32 kSelected = '0016';
constexpr uint32 kAction = '0017';

// A row of a fixed height that counts how many of its kind are alive.
class CountedItem : public BStringItem {
public:
	CountedItem(const char* text, float height, int* alive)
		:
		BStringItem(text),
		fHeight(height),
		fAlive(alive)
	{
		(*fAlive)++;
	}
	~CountedItem() override { (*fAlive)--; }

	// The base class sets the height from the font, so the fixed height has to be set after it or
	// the expected frames would depend on the font.
	void Update(BView* owner, const BFont* font) override
	{
		BStringItem::Update(owner, font);
		SetHeight(fHeight);
	}

private:
	float fHeight;
	int* fAlive;
};

// Works like a qsort comparison: the arguments point to the list's slots, not to the rows, hence
// the extra dereference. The order is ascending by text.
int CompareText(const void* first, const void* second)
{
	const BStringItem* a = *static_cast<BStringItem* const*>(first);
	const BStringItem* b = *static_cast<BStringItem* const*>(second);
	return strcmp(a->Text(), b->Text());
}

class ListViewTest : public WindowFixture {
protected:
	void TearDown() override
	{
		// The window goes first, because its list still points to the rows. Deleting them earlier
		// would leave it with dangling pointers.
		WindowFixture::TearDown();
		for (BListItem* item : fItems)
			delete item;
		// Every row lowers the counter once when it is deleted, so anything but 0 means that rows
		// and deletions did not match.
		EXPECT_EQ(fAlive, 0);
	}

	CountedItem* Item(const char* text, float height = 20)
	{
		CountedItem* item = new CountedItem(text, height, &fAlive);
		// Registered at creation, so rows a list refuses or has removed are deleted at the end as
		// well.
		fItems.push_back(item);
		return item;
	}

	// A list of `count` rows of 20 pixels in a scroll view, in a shown window.
	BListView* ShowList(int32 count, list_view_type type = B_SINGLE_SELECTION_LIST)
	{
		fWindow = Open(new RecordingWindow(BRect(100, 100, 349, 399), "List", fLog));
		// The window is 250 columns wide. The list's right edge at 235, plus 1 for the border and
		// 14 for the bar, brings the scroll view to 250. The height of 200 shows 201 pixels, just
		// over ten rows.
		BRect frame(0, 0, 250 - B_V_SCROLL_BAR_WIDTH - 1, 200);
		BListView* list = new BListView(frame, "iListView", type, B_FOLLOW_ALL,
			B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
		list->SetSelectionMessage(new BMessage(kSelected));
		list->SetInvocationMessage(new BMessage(kAction));
		for (int32 i = 0; i < count; i++) {
			BString text;
			text << "row " << i;
			list->AddItem(Item(text.String()));
		}
		fScroll = new BScrollView("iScrollView", list, B_FOLLOW_ALL, 0, false, true,
			B_PLAIN_BORDER);
		fWindow->AddChild(fScroll);
		// Simulated keys go to the focused view, so the key tests depend on this.
		list->MakeFocus(true);
		fWindow->Show();
		EXPECT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		return list;
	}

	// The row's middle in window coordinates.
	BPoint RowPoint(BListView* list, int32 index)
	{
		BPoint point;
		Locked(fWindow, [&] {
			// Rows scroll with the list, so the point is right only for the scroll position at the
			// time of the call.
			BRect frame = list->ItemFrame(index);
			point = list->ConvertToScreen(BPoint(frame.left + 20, frame.top + frame.Height() / 2));
			point = fWindow->ConvertFromScreen(point);
		});
		return point;
	}

	static std::vector<int32> Indexes(const BMessage& message)
	{
		std::vector<int32> indexes;
		int32 index;
		// The field holds one entry per row, so reading goes on until the first position that has
		// none.
		for (int32 i = 0; message.FindInt32("index", i, &index) == B_OK; i++)
			indexes.push_back(index);
		return indexes;
	}

	int fAlive = 0;
	// The only owner of the rows. Lists keep plain pointers to the same objects.
	std::vector<BListItem*> fItems;
	std::shared_ptr<MessageLog> fLog = std::make_shared<MessageLog>();
	BWindow* fWindow = nullptr;
	BScrollView* fScroll = nullptr;
};

TEST_F(ListViewTest, Rows_KeepTheirOrderFramesAndOwnership)
{
	BListView list(BRect(0, 0, 199, 299), "list");
	CountedItem* a = Item("a", 10);
	CountedItem* b = Item("b", 20);
	CountedItem* c = Item("c", 30);
	CountedItem* d = Item("d", 15);
	EXPECT_TRUE(list.AddItem(a));
	EXPECT_TRUE(list.AddItem(c));
	// Inserted between the other two, which makes the order a, b, c. Next, position 7 is refused
	// because the list has only three rows.
	EXPECT_TRUE(list.AddItem(b, 1));
	EXPECT_FALSE(list.AddItem(d, 7));
	EXPECT_FALSE(list.AddItem(nullptr));
	ASSERT_EQ(list.CountItems(), 3);
	EXPECT_EQ(list.ItemAt(1), b);
	EXPECT_EQ(list.IndexOf(c), 2);
	// Frames include their last pixel: a height of 10 covers 0 to 9 and the next row starts at 10.
	// The points below probe both sides of such an edge, at 29 and 30.
	EXPECT_EQ(list.ItemFrame(0), BRect(0, 0, 199, 9));
	EXPECT_EQ(list.ItemFrame(1), BRect(0, 10, 199, 29));
	EXPECT_EQ(list.ItemFrame(2), BRect(0, 30, 199, 59));
	EXPECT_FALSE(list.ItemFrame(3).IsValid());
	EXPECT_EQ(list.IndexOf(BPoint(5, 29)), 1);
	EXPECT_EQ(list.IndexOf(BPoint(5, 30)), 2);
	EXPECT_EQ(list.IndexOf(BPoint(5, 60)), -1);

	BList more;
	more.AddItem(d);
	// The row d, 15 high, goes in at the front and pushes a from 0 down to 15.
	EXPECT_TRUE(list.AddList(&more, 0));
	EXPECT_EQ(list.ItemFrame(1), BRect(0, 15, 199, 24));

	// The order is now d, a, b, c, so this selects b.
	list.Select(2);
	EXPECT_EQ(list.RemoveItem(0), d);
	EXPECT_EQ(list.CurrentSelection(), 1);   // b moved up with its selection
	EXPECT_TRUE(list.RemoveItem(b));
	EXPECT_EQ(list.CurrentSelection(), -1);
	EXPECT_EQ(list.ItemFrame(1), BRect(0, 10, 199, 39));
	list.MakeEmpty();
	EXPECT_TRUE(list.IsEmpty());
	// Nothing was deleted: every row is still the caller's.
	EXPECT_EQ(fAlive, 4);
}

TEST_F(ListViewTest, Selection_SingleAndMultipleAndSorting)
{
	BListView list(BRect(0, 0, 199, 299), "list", B_MULTIPLE_SELECTION_LIST);
	const char* names[] = {"delta", "alpha", "charlie", "bravo", "echo"};
	for (const char* name : names)
		list.AddItem(Item(name));
	// Selects rows 1 to 3 and replaces any earlier selection. The next call adds row 0, because
	// its second argument says to extend.
	list.Select(1, 3, false);
	list.Select(0, true);
	EXPECT_EQ(list.CurrentSelection(0), 0);
	EXPECT_EQ(list.CurrentSelection(1), 1);
	// The argument counts through the selected rows and the result is a row index, or -1 past the
	// last one.
	EXPECT_EQ(list.CurrentSelection(3), 3);
	EXPECT_EQ(list.CurrentSelection(4), -1);
	// Row 2 is "charlie", which leaves "delta", "alpha" and "bravo" selected before the sort.
	list.Deselect(2);
	EXPECT_FALSE(list.IsItemSelected(2));

	// Sorting moves the selected rows with their selection.
	list.SortItems(CompareText);
	// After sorting, the selected rows stand at 0, 1 and 3. Comparing texts instead of indexes
	// shows that the selection went with the rows and did not stay at its old positions.
	std::vector<std::string> selected;
	for (int32 i = 0; list.CurrentSelection(i) >= 0; i++)
		selected.push_back(static_cast<BStringItem*>(list.ItemAt(list.CurrentSelection(i)))->Text());
	EXPECT_EQ(selected, (std::vector<std::string>{"alpha", "bravo", "delta"}));
	EXPECT_STREQ(static_cast<BStringItem*>(list.ItemAt(0))->Text(), "alpha");

	// Going to single selection must leave at most one row selected, so a second entry may not
	// exist.
	list.SetListType(B_SINGLE_SELECTION_LIST);
	EXPECT_EQ(list.CurrentSelection(1), -1);
	list.Select(4);
	EXPECT_EQ(list.CurrentSelection(0), 4);
	EXPECT_EQ(list.CurrentSelection(1), -1);
	list.DeselectAll();
	EXPECT_EQ(list.CurrentSelection(), -1);
}

TEST_F(ListViewTest, ClickSelectsAndDoubleClickOrEnterInvokesWithTheRowsIndex)
{
	BListView* list = ShowList(5);
	ASSERT_EQ(WindowTesting::Click(fWindow, RowPoint(list, 2)), B_OK);
	ASSERT_TRUE(fLog->WaitFor(kSelected));
	EXPECT_EQ(Indexes(fLog->Only(kSelected)[0]), std::vector<int32>{2});
	EXPECT_EQ(fLog->Count(kAction), 0u);

	// Two clicks on one row make the double click. The earlier click on row 2 must not count
	// towards it.
	ASSERT_EQ(WindowTesting::Click(fWindow, RowPoint(list, 3)), B_OK);
	ASSERT_EQ(WindowTesting::Click(fWindow, RowPoint(list, 3)), B_OK);
	ASSERT_TRUE(fLog->WaitFor(kAction));
	BMessage action = fLog->Only(kAction)[0];
	EXPECT_EQ(Indexes(action), std::vector<int32>{3});
	void* source = nullptr;
	EXPECT_EQ(action.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, list);
	int64 when = 0;
	EXPECT_EQ(action.FindInt64("when", &when), B_OK);

	// Two single clicks on different rows are no double click.
	fLog->Clear();
	ASSERT_EQ(WindowTesting::Click(fWindow, RowPoint(list, 0)), B_OK);
	ASSERT_EQ(WindowTesting::Click(fWindow, RowPoint(list, 1)), B_OK);
	// There is no message to wait for when nothing should be invoked, so the window has to finish
	// its work before the count.
	Idle(fWindow);
	EXPECT_EQ(fLog->Count(kAction), 0u);

	// Enter invokes the selected row, which is row 1 from the click just before.
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\n"), B_OK);
	ASSERT_TRUE(fLog->WaitFor(kAction));
	EXPECT_EQ(Indexes(fLog->Only(kAction)[0]), std::vector<int32>{1});
}

TEST_F(ListViewTest, Keys_MoveTheSelectionAndKeepItInView)
{
	BListView* list = ShowList(100);
	struct Step {
		const char* key;
		int32 selected;
	};
	// The keys act one after another on the same list. Page down goes ten rows, because 201
	// visible pixels hold ten whole rows of 20.
	const Step steps[] = {
		{"\x1f", 0},     // down with nothing selected: the first row
		{"\x1f", 1},
		{"\x1f", 2},
		{"\x1e", 1},     // up
		{"\x04", 99},    // end
		{"\x1f", 99},    // down at the last row stays
		{"\x01", 0},     // home
		{"\x0c", 10},    // page down: one screen (201 pixels) further
		{"\x0b", 0},     // page up
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.selected);
		ASSERT_EQ(WindowTesting::TypeKey(fWindow, step.key), B_OK);
		Idle(fWindow);
		Locked(fWindow, [&] {
			EXPECT_EQ(list->CurrentSelection(), step.selected);
			// The selected row must be wholly visible. For row 99, at 1980 to 1999, the list has
			// to scroll to the end.
			EXPECT_TRUE(list->Bounds().Contains(list->ItemFrame(step.selected)));
		});
	}
}

TEST_F(ListViewTest, ScrollBar_FollowsTheRowsAndTheWheelScrolls)
{
	BListView* list = ShowList(0);
	BScrollBar* bar = nullptr;
	Locked(fWindow, [&] {
		bar = fScroll->ScrollBar(B_VERTICAL);
		ASSERT_NE(bar, nullptr);
		float minimum;
		float maximum;
		bar->GetRange(&minimum, &maximum);
		EXPECT_EQ(minimum, 0.0f);
		EXPECT_EQ(maximum, 0.0f);
		EXPECT_EQ(bar->Proportion(), 1.0f);

		for (int32 i = 0; i < 30; i++)
			list->AddItem(Item("row"));
		float visible = list->Bounds().Height() + 1;
		bar->GetRange(&minimum, &maximum);
		// Thirty rows of 20 make 600 pixels. With 201 visible the range ends at 399, and the
		// proportion is 201 / 600, about 0.335.
		EXPECT_EQ(maximum, 30 * 20 - visible);
		EXPECT_NEAR(bar->Proportion(), visible / 600, 0.001f);

		// Takes 20 rows starting at index 10. The ten left need 200 pixels and fit into 201, so
		// there is nothing to scroll.
		list->RemoveItems(10, 20);
		bar->GetRange(&minimum, &maximum);
		EXPECT_EQ(maximum, 0.0f);
		EXPECT_EQ(bar->Proportion(), 1.0f);
		// Back to 30 rows, which gives the wheel room to scroll.
		for (int32 i = 0; i < 20; i++)
			list->AddItem(Item("more"));
	});
	ASSERT_EQ(WindowTesting::Wheel(fWindow, RowPoint(list, 2), 0, 3), B_OK);
	Idle(fWindow);
	Locked(fWindow, [&] {
		EXPECT_GT(list->Bounds().top, 0.0f);
		// The distance scrolled is left open; what counts is that the bar and the list agree on
		// it.
		EXPECT_EQ(bar->Value(), list->Bounds().top);
	});
}

}  // namespace
