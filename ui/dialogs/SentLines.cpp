/*
 * Keeps a byte offset and length for the state text of each sent line and rewrites that text in
 * place as answers arrive. Add creates a line, StateArrived ties sequence numbers to it, and both
 * StateArrived and Refused record a part's state before _Show redraws. Since every rewrite can
 * change the length, _Show and TextInserted must keep the stored offsets in step with the view.
 */
#include "ui/dialogs/SentLines.h"

#include "net/ConversationWindow.h"

#include <Message.h>
#include <TextView.h>

#include <algorithm>


SentLines::SentLines(BTextView* view, const BFont& font, rgb_color stateColor,
	rgb_color refusalColor)
	:
	fView(view),
	fFont(font),
	fStateColor(stateColor),
	fRefusalColor(refusalColor)
{
}


int32
SentLines::Add(int32 stateOffset)
{
	int32 line = fNextLine++;
	fLines[line].stateOffset = stateOffset;
	return line;
}


void
SentLines::Forget(int32 line)
{
	fLines.erase(line);
}


void
SentLines::StateArrived(const BMessage* message)
{
	int32 state = message->GetInt32("state", 0);
	if (state != kDeliverySent && state != kDeliveryKept && state != kDeliveryDelivered)
		return;
	int32 numbered = message->GetInt32("line", -1);
	// An answer for a line already forgotten must not bring it back through fLines[].
	if (numbered >= 0 && fLines.find(numbered) == fLines.end())
		return;
	int32 seq = 0;
	for (int32 index = 0; message->FindInt32("seq", index, &seq) == B_OK; index++) {
		// The first answer names the line its parts belong to.
		if (numbered >= 0)
			fLineOfSeq[seq] = numbered;
		auto found = fLineOfSeq.find(seq);
		if (found == fLineOfSeq.end())
			continue;
		Line& line = fLines[found->second];
		auto part = line.parts.find(seq);
		if (part == line.parts.end())
			line.parts[seq] = state;
		else if (part->second != kRefused)
			part->second = std::max(part->second, state);
		_Show(found->second);
	}
}


bool
SentLines::Refused(const BMessage* message)
{
	auto found = fLineOfSeq.find(message->GetInt32("seq", 0));
	if (found == fLineOfSeq.end())
		return false;
	Line& line = fLines[found->second];
	line.parts[found->first] = kRefused;
	const char* reason = nullptr;
	if (message->FindString("reason", &reason) != B_OK || reason[0] == '\0')
		reason = "refused";
	line.refusal = reason;
	_Show(found->second);
	return true;
}


void
SentLines::TextInserted(int32 offset, int32 length)
{
	// An insertion exactly at a state's offset pushes that state along too.
	for (auto& entry : fLines) {
		if (entry.second.stateOffset >= offset)
			entry.second.stateOffset += length;
	}
}


void
SentLines::_Show(int32 number)
{
	auto found = fLines.find(number);
	if (found == fLines.end() || found->second.parts.empty())
		return;
	Line& line = found->second;
	// Taking the minimum relies on kRefused comparing lowest and kDeliveryDelivered highest. One
	// refused part therefore marks the whole line as refused.
	int32 state = kDeliveryDelivered;
	for (const auto& part : line.parts)
		state = std::min(state, part.second);
	BString text(" (");
	switch (state) {
		case kRefused: text << "refused: " << line.refusal; break;
		case kDeliverySent: text << "sent"; break;
		case kDeliveryKept: text << "kept by the server"; break;
		default: text << "delivered"; break;
	}
	text << ")";

	// On the first call stateLength is 0, so nothing is deleted.
	fView->Delete(line.stateOffset, line.stateOffset + line.stateLength);
	text_run_array* runs = BTextView::AllocRunArray(1);
	runs->runs[0] = {0, fFont, state == kRefused ? fRefusalColor : fStateColor};
	fView->Insert(line.stateOffset, text.String(), text.Length(), runs);
	BTextView::FreeRunArray(runs);
	// What follows in the view moved with it.
	int32 moved = text.Length() - line.stateLength;
	// Going from " (sent)" to " (delivered)" adds 12 - 7 = 5 bytes, so the states further down
	// move by 5.
	line.stateLength = text.Length();
	for (auto& [other, otherLine] : fLines) {
		if (other != number && otherLine.stateOffset > line.stateOffset)
			otherLine.stateOffset += moved;
	}
}
