// BString, BList, BLocker, the byte streams, status texts and geometry.

#include <Autolock.h>
#include <DataIO.h>
#include <List.h>
#include <Locker.h>
#include <OS.h>
#include <Point.h>
#include <Rect.h>
#include <StatusText.h>
#include <String.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;

// One edit of a BString: change() is applied to a string made from start, and the result must
// equal expected.
struct StringCase {
	// Becomes the last part of the test's name, so it must be unique and hold only letters, digits
	// and underscores.
	const char* name;
	const char* start;
	std::function<void(BString&)> change;
	const char* expected;
};

class StringEdit : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringEdit, GivesTheExpectedText)
{
	BString text(GetParam().start);
	GetParam().change(text);
	EXPECT_STREQ(text.String(), GetParam().expected);
	// Length() counts bytes, as strlen() does. Checking it apart from the text catches a stored
	// length that an edit failed to update.
	EXPECT_EQ(text.Length(), static_cast<int32>(std::strlen(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Edits, StringEdit, ::testing::Values(
	StringCase{"Append", "Edycja", [](BString& s) { s.Append(" ").Append("Jan", 2) << 12 << 'x'; }, "Edycja Ja12x"},
	StringCase{"ReplaceAll", "a-b-c", [](BString& s) { s.ReplaceAll("-", "--"); }, "a--b--c"},
	StringCase{"ReplaceAllFromOffset", "x.x.x", [](BString& s) { s.ReplaceAll(".", "", 2); }, "x.xx"},
	StringCase{"ReplaceAllEmptyPattern", "abc", [](BString& s) { s.ReplaceAll("", "z"); }, "abc"},
	StringCase{"IReplaceAll", "OwL owl", [](BString& s) { s.IReplaceAll("owl", "sowa"); }, "sowa sowa"},
	StringCase{"ReplaceFirstLast", "1 1 1", [](BString& s) { s.ReplaceFirst("1", "a").ReplaceLast("1", "z"); }, "a 1 z"},
	StringCase{"RemoveAllAndSet", "a,b;c", [](BString& s) { s.RemoveSet(",;"); }, "abc"},
	StringCase{"Truncate", "Lista", [](BString& s) { s.Truncate(3); }, "Lis"},
	StringCase{"TruncateLonger", "ab", [](BString& s) { s.Truncate(10); }, "ab"},
	StringCase{"RemovePastEnd", "abcdef", [](BString& s) { s.Remove(4, 100); }, "abcd"},
	StringCase{"Insert", "ac", [](BString& s) { s.Insert("b", 1).Insert('!', 2, 3); }, "abc!!"},
	StringCase{"InsertOutOfRange", "ac", [](BString& s) { s.Insert("b", 9); }, "ac"},
	StringCase{"Format", "", [](BString& s) { s.SetToFormat("%s:%d", "GG", 1234).AppendFormat("/%.1f", 2.5); }, "GG:1234/2.5"},
	StringCase{"Floats", "", [](BString& s) { s << 1.5f << ' ' << true; }, "1.50 true"},
	StringCase{"Trim", " \t tekst \n", [](BString& s) { s.Trim(); }, "tekst"},
	StringCase{"Case", "zAżółć", [](BString& s) { s.ToUpper(); }, "ZAżółć"},
	StringCase{"CopyIntoSelf", "abcdef", [](BString& s) { s.CopyInto(s, 2, 3); }, "cde"},
	StringCase{"MoveInto", "abcdef", [](BString& s) { BString out; s.MoveInto(out, 1, 2); }, "adef"},
	StringCase{"SetToOwnTail", "prefix:tail", [](BString& s) { s.SetTo(s.String() + 7); }, "tail"},
	StringCase{"Prepend", "world", [](BString& s) { s.Prepend("hello "); }, "hello world"},
	StringCase{"Adopt", "old", [](BString& s) { BString other("new"); s.Adopt(other); }, "new"}),
	[](const ::testing::TestParamInfo<StringCase>& info) { return info.param.name; });

TEST(StringTest, CompareSearchAndCount)
{
	BString text("Numer GG:");
	EXPECT_EQ(text.Compare("Numer GG:"), 0);
	// Decided at index 7, where G sorts before H; the longer text does not matter.
	EXPECT_LT(text.Compare("Numer GH"), 0);
	EXPECT_EQ(text.ICompare("numer gg:"), 0);
	EXPECT_GT(text.ICompare("NUMER"), 0);
	EXPECT_EQ(text.Compare("Numer", 5), 0);
	// Only the first four characters count, so the differing fifth is ignored.
	EXPECT_EQ(text.ICompare("NUMEX", 4), 0);
	EXPECT_EQ(ICompare(BString("abc"), BString("ABD")), -1);
	// The two Gs are at 6 and 7, so a search starting at 7 must include its own start position.
	EXPECT_EQ(text.FindFirst("G"), 6);
	EXPECT_EQ(text.FindFirst("G", 7), 7);
	EXPECT_EQ(text.FindLast("G"), 7);
	EXPECT_EQ(text.FindFirst("x"), B_ERROR);
	EXPECT_EQ(text.IFindFirst("gg"), 6);
	EXPECT_TRUE(text.StartsWith("Num"));
	EXPECT_TRUE(text.EndsWith("GG:"));
	EXPECT_EQ(BString("łódź").CountChars(), 4);
	// Three of the four letters take two bytes each in UTF-8: 3 * 2 + 1 = 7.
	EXPECT_EQ(BString("łódź").Length(), 7);
	EXPECT_TRUE(BString() == "");
	EXPECT_STREQ(BString(nullptr).String(), "");
	EXPECT_TRUE("abc" == BString("abc"));
	EXPECT_EQ(BString("abcdef", 3), "abc");
}

TEST(ListTest, GrowsInStepsAndKeepsOrder)
{
	BList list(4);
	EXPECT_EQ(list.AllocationStep(), 4);
	// Only the addresses are used; the values are never read.
	int items[10];
	for (int i = 0; i < 5; i++)
		ASSERT_TRUE(list.AddItem(&items[i]));
	// The fifth item exceeds the first step of 4, so the capacity grows by a whole step to 8.
	EXPECT_EQ(list.Capacity(), 8);
	EXPECT_TRUE(list.AddItem(&items[9], 0));
	EXPECT_FALSE(list.AddItem(&items[8], 99));
	EXPECT_EQ(list.ItemAt(0), &items[9]);
	// The insert at 0 moved every item up by one, so the item added fifth is now at index 5.
	EXPECT_EQ(list.IndexOf(&items[4]), 5);
	EXPECT_EQ(list.ItemAt(-1), nullptr);
	EXPECT_EQ(list.ItemAt(6), nullptr);
	EXPECT_TRUE(list.RemoveItem(&items[9]));
	// The cast selects removal by index, which returns the removed pointer; removal by pointer
	// returns a bool.
	EXPECT_EQ(list.RemoveItem(static_cast<int32>(0)), &items[0]);
	// Four items are left, and a count of 100 is cut to the three after index 0.
	EXPECT_TRUE(list.RemoveItems(1, 100));
	EXPECT_EQ(list.CountItems(), 1);
	EXPECT_EQ(list.FirstItem(), &items[1]);

	BList numbers;
	int values[] = {5, 3, 9, 1};
	// A reference, so that the list stores addresses inside values and not that of a loop copy.
	for (int& value : values)
		numbers.AddItem(&value);
	numbers.SortItems([](const void* a, const void* b) {
		// The comparison gets pointers to the list's slots, which themselves hold pointers, hence
		// the double dereference.
		return **static_cast<int* const*>(a) - **static_cast<int* const*>(b);
	});
	EXPECT_EQ(*static_cast<int*>(numbers.FirstItem()), 1);
	EXPECT_EQ(*static_cast<int*>(numbers.LastItem()), 9);
	// Sorted, the values are 1, 3, 5, 9; moving the first to index 3 gives 3, 5, 9, 1.
	EXPECT_TRUE(numbers.MoveItem(0, 3));
	EXPECT_EQ(*static_cast<int*>(numbers.LastItem()), 1);
	BList copy(numbers);
	// Adding a list to itself must take its four items once and stop, even though the source grows
	// meanwhile. The copy made before is unaffected.
	EXPECT_TRUE(numbers.AddList(&numbers));
	EXPECT_EQ(numbers.CountItems(), 8);
	EXPECT_EQ(copy.CountItems(), 4);
}

TEST(LockerTest, IsRecursiveAndTimesOut)
{
	Watchdog watchdog(20, "locker");
	BLocker locker("test");
	ASSERT_TRUE(locker.Lock());
	ASSERT_TRUE(locker.Lock());
	EXPECT_EQ(locker.CountLocks(), 2);
	EXPECT_TRUE(locker.IsLocked());
	std::thread other([&locker] {
		// IsLocked() asks whether the calling thread holds the lock, so it is false here although
		// the main thread does.
		EXPECT_FALSE(locker.IsLocked());
		// The timeout is in microseconds, so this waits 10 ms; 0 tries once without waiting.
		EXPECT_EQ(locker.LockWithTimeout(10000), B_TIMED_OUT);
		EXPECT_EQ(locker.LockWithTimeout(0), B_TIMED_OUT);
		locker.Unlock();   // not the owner: ignored
	});
	other.join();
	// Still 2, so the other thread's Unlock() released nothing. Two unlocks by the owner are
	// needed to free it.
	EXPECT_EQ(locker.CountLocks(), 2);
	locker.Unlock();
	locker.Unlock();
	EXPECT_EQ(locker.LockingThread(), -1);
	{
		BAutolock guard(locker);
		EXPECT_TRUE(guard.IsLocked());
		EXPECT_TRUE(locker.IsLocked());
	}
	EXPECT_FALSE(locker.IsLocked());
}

TEST(LockerTest, WaitersGetTheLockInTheOrderTheyAsked)
{
	Watchdog watchdog(20, "locker order");
	BLocker locker;
	ASSERT_TRUE(locker.Lock());
	// The record has a mutex of its own, so it stays intact even if the locker let two threads in
	// at once.
	std::mutex orderLock;
	std::vector<int> order;
	std::vector<std::thread> waiters;
	for (int i = 0; i < 4; i++) {
		// i is captured by value because the loop changes it while the threads are still running.
		waiters.emplace_back([&, i] {
			locker.Lock();
			{
				std::lock_guard<std::mutex> guard(orderLock);
				order.push_back(i);
			}
			locker.Unlock();
		});
		// Let each one queue before the next (however long its thread takes
		// to start).
		bigtime_t deadline = system_time() + 10000000;
		// The requests include the holder's: once waiter 0 has queued there are two, hence i + 2.
		// The deadline of 10 seconds turns a waiter that never queues into a failure instead of a
		// hang.
		while (locker.CountLockRequests() < i + 2 && system_time() < deadline)
			snooze(1000);
		EXPECT_EQ(locker.CountLockRequests(), i + 2) << "waiter " << i << " never queued";
	}
	// The holder lets go and at once asks again: it must queue behind them.
	locker.Unlock();
	// Returns only after the four waiters have had their turn. A lock that could be retaken at
	// once would put 99 ahead of them in the record.
	locker.Lock();
	{
		std::lock_guard<std::mutex> guard(orderLock);
		order.push_back(99);
	}
	// Must come before the joins, because a waiter still queued could never finish while this
	// thread holds the lock.
	locker.Unlock();
	for (std::thread& waiter : waiters)
		waiter.join();
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 99}));
	EXPECT_EQ(locker.CountLockRequests(), 0);
}

TEST(DataIOTest, MemoryStreamsStayInsideTheirBuffer)
{
	char buffer[8] = {};
	BMemoryIO memory(buffer, sizeof(buffer));
	EXPECT_EQ(memory.Write("abcdef", 6), 6);
	// Only two of the eight bytes are left, so the write is cut short; once the buffer is full, a
	// write returns 0 and WriteExactly() turns that into an error.
	EXPECT_EQ(memory.Write("ghijkl", 6), 2);
	EXPECT_EQ(memory.Write("x", 1), 0);
	EXPECT_EQ(memory.WriteExactly("x", 1), B_IO_ERROR);
	EXPECT_EQ(std::memcmp(buffer, "abcdefgh", 8), 0);
	EXPECT_EQ(memory.Seek(2, SEEK_SET), 2);
	char read[8] = {};
	// From position 2 there are six bytes left, whatever the request. The zeroed array supplies
	// the terminator for the comparison below.
	EXPECT_EQ(memory.Read(read, 100), 6);
	EXPECT_STREQ(read, "cdefgh");
	EXPECT_EQ(memory.ReadAt(-1, read, 1), B_BAD_VALUE);
	EXPECT_EQ(memory.Seek(-1, SEEK_SET), B_BAD_VALUE);
	off_t size = 0;
	EXPECT_EQ(memory.GetSize(&size), B_OK);
	EXPECT_EQ(size, 8);

	const char constant[] = "read only";
	// The cast to const void* picks the read-only constructor. The size leaves out the terminating
	// zero, giving 9 bytes.
	BMemoryIO readOnly(static_cast<const void*>(constant), sizeof(constant) - 1);
	EXPECT_EQ(readOnly.Write("x", 1), B_NOT_ALLOWED);
	memory.Seek(0, SEEK_SET);
	char all[32] = {};
	size_t got = 0;
	// A short read fails, yet still reports how many bytes arrived.
	EXPECT_EQ(readOnly.ReadExactly(all, 20, &got), B_BAD_DATA);
	EXPECT_EQ(got, 9u);

	BMallocIO growing;
	// Writing past the end grows the buffer to cover the gap: 4 + 4 = 8 bytes.
	EXPECT_EQ(growing.WriteAt(4, "tail", 4), 4);
	EXPECT_EQ(growing.BufferLength(), 8u);
	EXPECT_EQ(growing.SetSize(2), B_OK);
	EXPECT_EQ(growing.BufferLength(), 2u);
}

TEST(StatusTextTest, NamesTheCodes)
{
	EXPECT_STREQ(status_text(B_OK), "No error");
	EXPECT_STREQ(status_text(B_ENTRY_NOT_FOUND), std::strerror(ENOENT));
	EXPECT_STREQ(status_text(B_BAD_DATA), "Bad data");
	// A code without a text of its own gets the general one, never null.
	EXPECT_STREQ(status_text(12345), "General error");
	EXPECT_NE(status_text(B_NAME_NOT_FOUND), nullptr);
}

TEST(GeometryTest, RectanglesHaveInclusiveEdges)
{
	BRect icon(0, 0, 15, 15);
	// Width() is the distance between the edges, so a 16-pixel icon has width 15 and callers add 1
	// for pixels.
	EXPECT_EQ(icon.Width(), 15);
	EXPECT_EQ(icon.IntegerWidth() + 1, 16);
	EXPECT_TRUE(icon.IsValid());
	EXPECT_FALSE(BRect().IsValid());
	EXPECT_TRUE(icon.Contains(BPoint(15, 15)));
	EXPECT_FALSE(icon.Contains(BPoint(15.5f, 0)));
	EXPECT_TRUE(icon.Contains(BRect(2, 2, 18 - 3, 15)));
	EXPECT_FALSE(icon.Contains(BRect()));
	// Sharing a single corner point is enough, because the edges belong to both rectangles.
	EXPECT_TRUE(icon.Intersects(BRect(15, 15, 20, 20)));
	EXPECT_FALSE(icon.Intersects(BRect(16, 0, 20, 20)));
	EXPECT_EQ(icon & BRect(10, 5, 30, 30), BRect(10, 5, 15, 15));
	// Rectangles that do not meet give an invalid result, so callers must test IsValid() before
	// using it.
	EXPECT_FALSE((icon & BRect(20, 20, 30, 30)).IsValid());
	EXPECT_EQ(icon | BRect(20, 20, 30, 30), BRect(0, 0, 30, 30));
	// An invalid rectangle adds nothing to a union; its coordinates must not leak into the result.
	EXPECT_EQ(BRect() | icon, icon);
	BRect moved = icon;
	// Both calls change moved itself: the offset gives 5, -5, 20, 10, and the inset then takes 2
	// off each side.
	moved.OffsetBy(5, -5).InsetBy(2, 2);
	EXPECT_EQ(moved, BRect(7, -3, 18, 8));
	EXPECT_EQ(moved.OffsetToCopy(0, 0).RightBottom(), BPoint(11, 11));
	EXPECT_EQ(icon.LeftTop() + BPoint(2, 3), BPoint(2, 3));
	EXPECT_EQ(BPoint(5, 5) - BPoint(2, 1), BPoint(3, 4));
	// This constructor takes a width and a height, not a corner: 1 + 9 = 10 and 1 + 4 = 5.
	EXPECT_EQ(BRect(BPoint(1, 1), 9, 4), BRect(1, 1, 10, 5));
}
