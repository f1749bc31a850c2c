#pragma once

// ChatLineStates: the delivery states of the user's own lines in a
// conversation view. Each line the user sent ends with a mark in its state
// ("  (waiting)", "  (sent)", "  (delivered)", "  (kept by the server)",
// "  (refused: mailbox full)", ...). A line typed here is known by the
// window's own number for it until the controller names its history ids
// (Bind); a stored line by its history id. Set replaces the mark of the
// line that holds an id; text inserted above the lines (older history)
// moves them with Shift.
//
// Used on the thread of the window that owns it.

#include <GraphicsDefs.h>
#include <SupportDefs.h>

#include <vector>

class BTextView;

class ChatLineStates {
public:
	static constexpr rgb_color kMarkColor = {170, 170, 170, 0};
	static constexpr rgb_color kRefusedColor = {255, 150, 50, 0};

	// The mark after an outgoing line in `state` (HistoryRecord::State),
	// with its leading spaces; null for none.
	static const char* Mark(int32 state);
	// Whether a line in `state` may still change (waiting, sent).
	static bool IsOpen(int32 state);

	// A line typed here, without a mark yet: its mark goes in at `offset`
	// (the end of its text, before the line break).
	void TrackLine(int32 line, int32 offset);
	// A stored line with history id `id`, whose mark of `length` bytes
	// (0: none) starts at `offset`.
	void TrackStored(int64 id, int32 offset, int32 length, int32 state);
	// The line `line` is the history rows `ids`.
	void Bind(int32 line, const std::vector<int64>& ids);
	// The line holding `id` shows `state`; false when no line holds it.
	bool Set(BTextView* view, int64 id, int32 state);
	// Text of `delta` bytes went in at `offset`: the marks at or after it
	// move.
	void Shift(int32 offset, int32 delta);

	// Whether a line waits (the user can take it back).
	bool HasWaiting() const;
	// The state shown for `id`, -1 for none.
	int32 StateOf(int64 id) const;

private:
	struct Entry {
		int32 line = 0;
		std::vector<int64> ids;
		int32 offset = 0;
		int32 length = 0;
		int32 state = -1;
	};

	std::vector<Entry> fEntries;
};
