/*
 * Holds unsent lines in ascending id order and tracks how far each has got. Network adds a line,
 * marks it stored, then takes a batch, which claims its lines. Sent drops a claimed line; Unclaim
 * or TakeClaimed frees it for a later batch.
 */
#include "net/Outbox.h"

#include <algorithm>


void
Outbox::Add(const Line& line)
{
	if (Contains(line.id))
		return;
	// Ids set the order, not arrival: with 3 and 7 held, 5 goes in between.
	auto place = std::upper_bound(fLines.begin(), fLines.end(), line.id,
		[](int64 id, const Line& other) { return id < other.id; });
	fLines.insert(place, line);
}


void
Outbox::Stored(int64 id)
{
	for (Line& line : fLines) {
		if (line.id == id)
			line.stored = true;
	}
}


bool
Outbox::Contains(int64 id) const
{
	return std::any_of(fLines.begin(), fLines.end(),
		[id](const Line& line) { return line.id == id; });
}


bool
Outbox::Find(int64 id, Line* line) const
{
	for (const Line& entry : fLines) {
		if (entry.id == id) {
			*line = entry;
			return true;
		}
	}
	return false;
}


std::vector<Outbox::Line>
Outbox::TakeReady()
{
	std::vector<Line> ready;
	for (Line& line : fLines) {
		// Lines go one batch at a time: nothing is claimed behind a batch
		// still on its way.
		if (line.claimed)
			return {};
		// An unstored line holds back those behind it: with 1 and 3 stored but not 2, only 1 goes.
		if (!line.stored)
			break;
		line.claimed = true;
		ready.push_back(line);
	}
	return ready;
}


void
Outbox::Sent(int64 id)
{
	fLines.erase(std::remove_if(fLines.begin(), fLines.end(),
		[id](const Line& line) { return line.id == id; }), fLines.end());
}


void
Outbox::Unclaim(int64 id)
{
	for (Line& line : fLines) {
		if (line.id == id)
			line.claimed = false;
	}
}


std::vector<int64>
Outbox::TakeClaimed()
{
	std::vector<int64> claimed;
	for (Line& line : fLines) {
		if (line.claimed) {
			line.claimed = false;
			claimed.push_back(line.id);
		}
	}
	return claimed;
}


std::vector<int64>
Outbox::TakeBack(uint32 contact)
{
	std::vector<int64> taken;
	for (auto line = fLines.begin(); line != fLines.end();) {
		// A claimed line may already be on its way out, so it stays.
		if (line->contact == contact && !line->claimed) {
			taken.push_back(line->id);
			line = fLines.erase(line);
		} else
			++line;
	}
	return taken;
}
