#pragma once

// Outbox: the lines the session controller has still to send, oldest first
// (by history id, the order they were typed in), whatever their contact.
// Each is a row of the profile's history in state kWaiting; the outbox is
// the controller's own list of them, loaded from the history once
// (lines that waited when OwlTalk last ended go first).
//
// A line can go once its row is on disk (Stored). TakeReady claims the
// lines at the front that can go, in order, and stops at the first that
// cannot: a later line never overtakes an earlier one. A claimed line is
// on its way (marked sent in the history, its send to come); Sent drops it
// for good, Unclaim puts it back at its place. TakeBack drops a contact's
// unclaimed lines, which then never go.
//
// A plain value, used on the controller's thread only.

#include <SupportDefs.h>

#include <string>
#include <vector>

class Outbox {
public:
	struct Line {
		int64 id = 0;
		uint32 contact = 0;
		std::string text;
		bool stored = false;
		bool claimed = false;
	};

	// At its place by id.
	void Add(const Line& line);
	void Stored(int64 id);
	bool IsEmpty() const { return fLines.empty(); }
	size_t CountLines() const { return fLines.size(); }
	bool Contains(int64 id) const;
	// The id of the first line, 0 when there is none.
	int64 FrontId() const { return fLines.empty() ? 0 : fLines.front().id; }
	// The line `id`; false when it is not in the outbox.
	bool Find(int64 id, Line* line) const;

	// The unclaimed, stored lines at the front, now claimed; none while an
	// earlier line is claimed or not yet stored.
	std::vector<Line> TakeReady();
	void Sent(int64 id);
	void Unclaim(int64 id);
	// The ids of the claimed lines, unclaimed.
	std::vector<int64> TakeClaimed();
	// The ids of `contact`'s unclaimed lines, dropped.
	std::vector<int64> TakeBack(uint32 contact);

	bool IsLoaded() const { return fLoaded; }
	void SetLoaded() { fLoaded = true; }

private:
	std::vector<Line> fLines;
	bool fLoaded = false;
};
