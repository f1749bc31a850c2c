#pragma once

// SentLines: the delivery state at the end of each line the user sent in a
// conversation view: "(sent)", "(delivered)", "(kept by the server)",
// "(refused: mailbox full)". The window numbers each line it sends
// (SEND_MESSAGE "line"); the controller answers with the sequence numbers
// libgadu gave the line's parts, and the server's acknowledgements follow
// by those numbers (MESSAGE_STATE, or MESSAGE_NOT_SENT with "seq" for a
// refusal). A line is as far as its least advanced part; an answer never
// takes a part back, and a refusal is final.
//
// Owned by its conversation window and used on the window's thread only;
// the view is the window's and outlives it. Text put into the view before
// a sent line (not after it) must be told with TextInserted.

#include <Font.h>
#include <GraphicsDefs.h>
#include <String.h>
#include <SupportDefs.h>

#include <map>

class BMessage;
class BTextView;

class SentLines {
public:
	SentLines(BTextView* view, const BFont& font, rgb_color stateColor,
		rgb_color refusalColor);

	SentLines(const SentLines&) = delete;
	SentLines& operator=(const SentLines&) = delete;

	// A line just put into the view, whose state goes at `stateOffset`
	// (before its line break); its number for SEND_MESSAGE.
	int32 Add(int32 stateOffset);
	// A line that never went out.
	void Forget(int32 line);

	// MESSAGE_STATE.
	void StateArrived(const BMessage* message);
	// MESSAGE_NOT_SENT with "seq"; false when that seq is no line's here.
	bool Refused(const BMessage* message);

	// `length` bytes were inserted into the view at `offset`.
	void TextInserted(int32 offset, int32 length);

private:
	struct Line {
		int32 stateOffset = 0;
		int32 stateLength = 0;
		std::map<int32, int32> parts;	// seq -> delivery_state, or kRefused
		BString refusal;
	};
	static constexpr int32 kRefused = 0;

	void _Show(int32 line);

	BTextView* fView;
	BFont fFont;
	rgb_color fStateColor;
	rgb_color fRefusalColor;
	std::map<int32, Line> fLines;
	std::map<int32, int32> fLineOfSeq;
	int32 fNextLine = 1;
};
