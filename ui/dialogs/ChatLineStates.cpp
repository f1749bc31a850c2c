/*
 * Keeps an entry for each tracked own line with the byte place of its mark, and rewrites the mark
 * in the view when the state changes. A typed line starts with a window number that Bind exchanges
 * for history ids; a stored line has its id from the start. Set finds the entry by id and corrects
 * the offsets of the marks below. Text that others insert above a mark must be reported through
 * Shift, or later edits hit the wrong bytes.
 */
#include "ui/dialogs/ChatLineStates.h"

#include "history/HistoryRecord.h"
#include "ui/dialogs/ChatWindow.h"

#include <Font.h>
#include <String.h>
#include <TextView.h>

#include <algorithm>
#include <cstring>


const char*
ChatLineStates::Mark(int32 state)
{
	switch (state) {
		case HistoryRecord::kWaiting: return "  (waiting)";
		case HistoryRecord::kSent: return "  (sent)";
		case HistoryRecord::kDelivered: return "  (delivered)";
		case HistoryRecord::kQueued: return "  (kept by the server)";
		case HistoryRecord::kRefused: return "  (refused: not delivered)";
		case HistoryRecord::kRefusedMailboxFull: return "  (refused: mailbox full)";
		case HistoryRecord::kRefusedBlocked: return "  (refused: blocked)";
		case HistoryRecord::kNotSent: return "  (not sent)";
		case HistoryRecord::kTakenBack: return "  (taken back, not sent)";
		default: return nullptr;
	}
}


bool
ChatLineStates::IsOpen(int32 state)
{
	return state == HistoryRecord::kWaiting || state == HistoryRecord::kSent;
}


void
ChatLineStates::TrackLine(int32 line, int32 offset)
{
	Entry entry;
	entry.line = line;
	entry.offset = offset;
	fEntries.push_back(entry);
}


void
ChatLineStates::TrackStored(int64 id, int32 offset, int32 length, int32 state)
{
	Entry entry;
	entry.ids.push_back(id);
	entry.offset = offset;
	entry.length = length;
	entry.state = state;
	fEntries.push_back(entry);
}


void
ChatLineStates::Bind(int32 line, const std::vector<int64>& ids)
{
	if (line <= 0)
		return;
	for (Entry& entry : fEntries) {
		if (entry.line == line) {
			entry.ids = ids;
			entry.line = 0;
			return;
		}
	}
}


// True means that a line holds the id, even if its mark is left alone. If a line holds ids 7 and 8
// and 7 was refused, a later "sent" for 8 changes nothing.
bool
ChatLineStates::Set(BTextView* view, int64 id, int32 state)
{
	auto holder = std::find_if(fEntries.begin(), fEntries.end(), [id](const Entry& entry) {
		return std::find(entry.ids.begin(), entry.ids.end(), id) != entry.ids.end();
	});
	if (holder == fEntries.end())
		return false;
	// A long line is several messages: a refusal of one of them stays.
	if (holder->state == state || (holder->state >= 0 && !IsOpen(holder->state)
			&& IsOpen(state) && holder->ids.size() > 1))
		return true;
	const char* mark = Mark(state);
	int32 length = mark != nullptr ? static_cast<int32>(strlen(mark)) : 0;
	int32 offset = holder->offset;
	int32 oldLength = holder->length;
	if (oldLength > 0)
		view->Delete(offset, offset + oldLength);
	if (length > 0) {
		bool refused = state == HistoryRecord::kRefused
			|| state == HistoryRecord::kRefusedMailboxFull
			|| state == HistoryRecord::kRefusedBlocked;
		BFont font(be_plain_font);
		font.SetSize(ChatWindow::kLineFontSize);
		font.SetEncoding(B_ISO_8859_2);
		text_run_array* runs = BTextView::AllocRunArray(1);
		runs->runs[0] = {0, font, refused ? kRefusedColor : kMarkColor};
		view->Insert(offset, mark, length, runs);
		BTextView::FreeRunArray(runs);
	}
	holder->length = length;
	holder->state = state;
	// Going from "  (waiting)" to "  (delivered)" is 13 - 11 = 2, so the marks further down move
	// by 2 bytes.
	int32 delta = length - oldLength;
	for (Entry& entry : fEntries) {
		if (&entry != &*holder && entry.offset > offset)
			entry.offset += delta;
	}
	return true;
}


void
ChatLineStates::Shift(int32 offset, int32 delta)
{
	for (Entry& entry : fEntries) {
		// A mark starting exactly at the insertion point is pushed down as well.
		if (entry.offset >= offset)
			entry.offset += delta;
	}
}


bool
ChatLineStates::HasWaiting() const
{
	return std::any_of(fEntries.begin(), fEntries.end(),
		[](const Entry& entry) { return entry.state == HistoryRecord::kWaiting; });
}


int32
ChatLineStates::StateOf(int64 id) const
{
	for (const Entry& entry : fEntries) {
		if (std::find(entry.ids.begin(), entry.ids.end(), id) != entry.ids.end())
			return entry.state;
	}
	// A tracked line whose state was never set also gives -1.
	return -1;
}
