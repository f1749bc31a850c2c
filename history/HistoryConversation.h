#pragma once

// HistoryConversation: one contact with stored history, as
// HistoryStore::Conversations lists them. A plain value.

#include <SupportDefs.h>

struct HistoryConversation {
	uint32 contact = 0;
	// The newest message's time received (seconds of the Unix epoch) and id.
	int64 lastTime = 0;
	int64 lastId = 0;
	int64 count = 0;
};
