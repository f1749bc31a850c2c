/*
 * Turns stored records into styled text above the conversation, a page at a time. The boundary id
 * fixed at construction limits the first page, and the id of the oldest line shown then limits the
 * next one. Both loaders go through _Insert, which builds the lines with InsertLine and, once the
 * text is in, hands the places of the own lines' marks to ChatLineStates. LoadNewest has to come
 * first, because LoadOlder does nothing until a full page was found. Offsets and lengths are in
 * bytes.
 */
#include "ui/dialogs/ChatHistoryLines.h"

#include "history/HistoryStore.h"
#include "ui/dialogs/ChatLineStates.h"
#include "ui/dialogs/ChatWindow.h"

#include <Font.h>
#include <TextView.h>

#include <libgadu.h>

#include <cstdio>
#include <cstring>
#include <vector>


namespace {

BFont
LineFont()
{
	BFont font(be_plain_font);
	font.SetSize(ChatWindow::kLineFontSize);
	font.SetEncoding(B_ISO_8859_2);
	return font;
}

}	// namespace


ChatHistoryLines::ChatHistoryLines(std::shared_ptr<HistoryStore> store, uint32 contact)
	:
	fStore(std::move(store)),
	fContact(contact)
{
	// Taken once and never moved, so a message is either a history line or a new one, not both.
	// Without a store it stays 0 and IsHistory is false for every id.
	if (fStore != nullptr)
		fBoundary = fStore->NextId();
}


ChatHistoryLines::~ChatHistoryLines()
{
}


bool
ChatHistoryLines::LoadNewest(BTextView* view, const char* contactName, const char* ownName)
{
	if (fStore == nullptr || fBoundary <= 1)
		return false;
	std::vector<HistoryRecord> page = fStore->Page(fContact, fBoundary, kPageLines);
	if (page.empty())
		return false;
	fOldestShown = page.front().id;
	// A full page only suggests that more lies before it. With exactly 50 stored lines this is
	// true too; LoadOlder then gets an empty page, clears the flag and returns false.
	fHasOlder = page.size() == static_cast<size_t>(kPageLines);
	int32 length = _Insert(view, 0, page.data(), page.size(), contactName, ownName);

	// This text is not reported to ChatLineStates: the marks tracked so far lie above it, which
	// holds only while the view has no new lines yet.
	BString separator(kSeparator);
	separator << "\n";
	text_run_array* runs = BTextView::AllocRunArray(1);
	runs->runs[0] = {0, LineFont(), kMarkColor};
	view->Insert(length, separator.String(), separator.Length(), runs);
	BTextView::FreeRunArray(runs);
	fprintf(stderr, "ChatHistoryLines: %d stored lines shown\n", static_cast<int>(page.size()));
	return true;
}


bool
ChatHistoryLines::LoadOlder(BTextView* view, const char* contactName, const char* ownName)
{
	if (fStore == nullptr || !fHasOlder)
		return false;
	std::vector<HistoryRecord> page = fStore->Page(fContact, fOldestShown, kPageLines);
	fHasOlder = page.size() == static_cast<size_t>(kPageLines);
	if (page.empty())
		return false;
	fOldestShown = page.front().id;

	// What was at the top stays where the user sees it: the view moves
	// down by what was put above.
	int32 lines = view->CountLines();
	float before = lines > 0 ? view->TextHeight(0, lines - 1) : 0;
	_Insert(view, 0, page.data(), page.size(), contactName, ownName);
	lines = view->CountLines();
	float after = lines > 0 ? view->TextHeight(0, lines - 1) : 0;
	view->ScrollBy(0, after - before);
	return true;
}


BString
ChatHistoryLines::Stamp(time_t when, time_t now)
{
	struct tm local {};
	struct tm today {};
	localtime_r(&when, &local);
	localtime_r(&now, &today);
	char stamp[48];
	// The day of the year alone would also match the same day of another year.
	if (local.tm_year == today.tm_year && local.tm_yday == today.tm_yday) {
		snprintf(stamp, sizeof(stamp), "[%02d:%02d] ", local.tm_hour, local.tm_min);
	} else {
		snprintf(stamp, sizeof(stamp), "[%04d-%02d-%02d %02d:%02d] ", local.tm_year + 1900,
			local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
	}
	return BString(stamp);
}


int32
ChatHistoryLines::InsertLine(BTextView* view, int32 offset, const BString& stamp,
	const char* name, const rgb_color& nameColor, const char* text, const char* mark)
{
	// The offsets are read off while the line grows. With the stamp "[09:05] ", the name "Ala" and
	// the text "hi", the name starts at 8, the text at 13 and the mark at 15.
	BString line(stamp);
	int32 nameOffset = line.Length();
	line << name << ": ";
	int32 textOffset = line.Length();
	line << text;
	int32 markOffset = line.Length();
	if (mark != nullptr)
		line << mark;
	line << "\n";

	BFont font = LineFont();
	text_run_array* runs = BTextView::AllocRunArray(mark != nullptr ? 4 : 3);
	runs->runs[0] = {0, font, ChatWindow::kStampColor};
	runs->runs[1] = {nameOffset, font, nameColor};
	runs->runs[2] = {textOffset, font, ChatWindow::kTextColor};
	if (mark != nullptr)
		runs->runs[3] = {markOffset, font, kMarkColor};
	view->Insert(offset, line.String(), line.Length(), runs);
	BTextView::FreeRunArray(runs);
	return line.Length();
}


int32
ChatHistoryLines::_Insert(BTextView* view, int32 offset, const HistoryRecord* records,
	size_t count, const char* contactName, const char* ownName)
{
	time_t now = time(nullptr);
	int32 length = 0;
	// The own lines' marks, taken on once the text is in (what was shown
	// below moves down by all of it first).
	struct Tracked {
		int64 id;
		int32 offset;
		int32 length;
		int32 state;
	};
	std::vector<Tracked> tracked;
	for (size_t index = 0; index < count; index++) {
		const HistoryRecord& record = records[index];
		bool incoming = record.direction == HistoryRecord::kIncoming;
		bool kept = incoming && (record.messageClass & GG_CLASS_QUEUED) != 0;
		// What the server kept shows when it was sent; the rest when it
		// was said here.
		time_t when = static_cast<time_t>(kept ? record.timeSent : record.timeReceived);
		const char* mark = kept ? kAwayMark : nullptr;
		if (!incoming)
			mark = ChatLineStates::Mark(record.state);
		int32 lineLength = InsertLine(view, offset + length, Stamp(when, now),
			incoming ? contactName : ownName,
			incoming ? ChatWindow::kContactColor : ChatWindow::kOwnColor,
			record.text.c_str(), mark);
		if (!incoming) {
			int32 markLength = mark != nullptr ? static_cast<int32>(strlen(mark)) : 0;
			// The mark ends just before the line break. A 30-byte line at 100 with the 8-byte mark
			// "  (sent)" gives 100 + 30 - 1 - 8 = 121; without a mark the offset is that of the
			// break.
			tracked.push_back({record.id, offset + length + lineLength - 1 - markLength,
				markLength, record.state});
		}
		length += lineLength;
		fLinesShown++;
	}
	if (fLineStates != nullptr) {
		// The new entries already have their final offsets, so shifting after tracking them would
		// move them twice.
		fLineStates->Shift(offset, length);
		for (const Tracked& line : tracked)
			fLineStates->TrackStored(line.id, line.offset, line.length, line.state);
	}
	return length;
}
