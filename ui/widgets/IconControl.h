#pragma once

// IconControl: a picture that changes to its hover picture while the
// pointer is over it, and records whether a press began inside it and
// whether the release ended inside too. It keeps a message but sends
// nothing.
//
// Lives on its window's thread. It owns both pictures (deleted with it) and
// only keeps the message, which stays the caller's.

#include <Rect.h>
#include <View.h>

class BBitmap;
class BMessage;


class IconControl : public BView {
public:
	IconControl(BRect frame, const char* name, BBitmap* normal, BBitmap* hover,
		BMessage* message);
	~IconControl() override;

	void MessageReceived(BMessage* message) override;
	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;

	BMessage* Message() const { return fMessage; }
	// True while a press that began inside is being tracked.
	bool IsPressed() const { return fPressed; }
	// True while the pointer is inside the bounds.
	bool IsHovering() const { return fHover; }
	// Whether the last tracked press was also released inside.
	bool ReleasedInside() const { return fReleasedInside; }

private:
	bool _Contains(BPoint point) const;

	BMessage* fMessage;
	BBitmap* fNormalPicture;
	BBitmap* fHoverPicture;
	bool fPressed;
	bool fHover;
	bool fReleasedInside;
};
