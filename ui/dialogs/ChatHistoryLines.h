#pragma once

// ChatHistoryLines: the stored history of one conversation as lines of a
// ChatWindow's text view. At the start the newest kPageLines lines stored
// before the window opened go above a separator line that marks them off
// from the new ones; LoadOlder puts the page before the oldest line shown
// above them, keeping in sight what the user was looking at. Pages are read
// from the profile's HistoryStore by index, a page at a time, so a window
// never waits on the disk for long.
//
// Used on the thread of the window that owns it (the constructor on the
// thread that makes the window); the store is shared.

#include <GraphicsDefs.h>
#include <String.h>
#include <SupportDefs.h>

#include <ctime>
#include <memory>

class BTextView;
class ChatLineStates;
class HistoryStore;
struct HistoryRecord;

class ChatHistoryLines {
public:
	static constexpr int32 kPageLines = 50;
	// The line under the stored lines.
	static constexpr const char* kSeparator = "———— earlier messages above ————";
	// What follows a message the server kept while the user was away.
	static constexpr const char* kAwayMark = "  (sent while you were away)";
	static constexpr rgb_color kMarkColor = {170, 170, 170, 0};

	// `store` may be null (no history: nothing is ever loaded). Everything
	// stored so far counts as history; what is stored later is new.
	ChatHistoryLines(std::shared_ptr<HistoryStore> store, uint32 contact);
	~ChatHistoryLines();

	// The newest page with the separator under it, at the start of `view`
	// (call once, before any new line). False when nothing was stored.
	bool LoadNewest(BTextView* view, const char* contactName, const char* ownName);
	// The page before the oldest line shown, above it; false when there is
	// none.
	bool LoadOlder(BTextView* view, const char* contactName, const char* ownName);
	bool HasOlder() const { return fHasOlder; }
	// Whether the message with this history id was stored before the
	// window opened (and so is among the history lines, not new).
	bool IsHistory(int64 id) const { return id > 0 && id < fBoundary; }
	int32 LinesShown() const { return fLinesShown; }
	// Where the own lines' delivery marks are kept track of (none unless
	// set; not owned).
	void SetLineStates(ChatLineStates* states) { fLineStates = states; }

	// "[HH:MM] " for a time of today (by `now`), "[YYYY-MM-DD HH:MM] " for
	// any other, in local time.
	static BString Stamp(time_t when, time_t now);
	// One conversation line (stamp, name, text and, when not null, a mark
	// after the text) inserted at `offset`; its length in bytes.
	static int32 InsertLine(BTextView* view, int32 offset, const BString& stamp,
		const char* name, const rgb_color& nameColor, const char* text, const char* mark);

private:
	// `records` (oldest first) as lines at `offset`; their length.
	int32 _Insert(BTextView* view, int32 offset, const HistoryRecord* records, size_t count,
		const char* contactName, const char* ownName);

	std::shared_ptr<HistoryStore> fStore;
	uint32 fContact;
	int64 fBoundary = 0;
	int64 fOldestShown = 0;
	bool fHasOlder = false;
	int32 fLinesShown = 0;
	ChatLineStates* fLineStates = nullptr;
};
