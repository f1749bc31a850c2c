#pragma once

// BView: a rectangle of a window that draws itself and takes input. Views
// form a tree under their window; a view deletes its children when it is
// deleted, and a window deletes its views.
//
// Threads: once its window runs, a view is used on the window's thread (its
// hooks run there), or by a thread that holds the window's lock
// (LockLooper). Before the window runs, the creating thread builds the tree.
//
// Drawing: Invalidate() asks for a redraw; the window then calls Draw() for
// every view that meets the invalid area, parents before children, with the
// background already filled with the view colour (unless it is
// B_TRANSPARENT_COLOR) and drawing clipped to the view and the invalid area.
// The drawing calls may also be used outside Draw() (in a MouseDown, say):
// they then draw at once, clipped to the view minus its children, and the
// frame is shown when the current message is done.
//
// Coordinates: a view's own coordinates start at Bounds().LeftTop() (0, 0
// until it scrolls); its frame is in its parent's coordinates (the window's
// for a top-level view). Rects are inclusive (see BRect).
//
// Mouse: B_MOUSE_DOWN goes to the view under the pointer. While a button
// stays down after it, moves and the release go to that same view (as if
// SetMouseEventMask(B_POINTER_EVENTS) had been called); a view whose event
// mask has B_POINTER_EVENTS also gets every move and release in the window.
// The message's "where" is in the receiving view's coordinates ("be:view_where"
// too, "screen_where" on the screen, "be:window_where" in the window).

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <List.h>
#include <Rect.h>
#include <String.h>

class BBitmap;
class BMessage;
class BRegion;
class BScrollBar;
class BScrollView;
class BWindow;
class DisplayTextLayout;
struct display_accessible_action;
struct display_accessible_node;

struct escapement_delta {
	float nonspace;
	float space;
};

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	explicit BView(BMessage* archive);
	~BView() override;

	// Archive fields: "_frame", "_resize_mode", "_flags", "_view_color",
	// "_high_color", "_low_color" (int32 as 0xRRGGBBAA), "_dmod",
	// "_fname" (family and style), "_fsize", "_fface"; with `deep`, each
	// child's archive in "_views".
	status_t Archive(BMessage* into, bool deep = true) const override;
	// Null unless validate_instantiation accepts the archive as a "BView".
	static BArchivable* Instantiate(BMessage* archive);

	// --- Hooks ---------------------------------------------------------
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	virtual void Draw(BRect updateRect);
	virtual void DrawAfterChildren(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	// The default moves the keyboard focus on B_TAB (Shift: backwards;
	// Control: to the next B_NAVIGABLE_JUMP group).
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void Pulse();
	// Called (with B_FRAME_EVENTS) after the view moved or was resized.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void TargetedByScrollView(BScrollView* scrollView);
	// Handles B_MOUSE_WHEEL_CHANGED by passing it to the view's scroll bar
	// (or the parent's); other messages go to BHandler.
	void MessageReceived(BMessage* message) override;

	// --- Accessibility -----------------------------------------------------
	// What the view is to a screen reader (DisplayAccessible.h): its role,
	// name, description, states, actions and, for text, lists and scroll
	// bars, their text, items and value. The window has filled in the key,
	// the parent and the frame, and adds the focus. The default gives no
	// role: the view's children then stand for it. A view whose look or
	// meaning changes calls Invalidate() (as drawing needs anyway), which
	// also has the window tell the screen reader.
	virtual void GetAccessibleNode(display_accessible_node* node) const;
	// A screen reader asks the view for something (on the window's thread);
	// answers whether the view did it. The default takes the focus for a
	// B_NAVIGABLE view.
	virtual bool AccessibleActionRequested(const display_accessible_action& action);

	// --- Tree ------------------------------------------------------------
	// The child becomes this view's; it must not have a parent yet.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	// Null for a view added to the window itself.
	BView* Parent() const
	{
		return fParent != nullptr && !fParent->fIsTopView ? fParent : nullptr;
	}
	BWindow* Window() const { return fWindow; }
	// Depth-first search of this view and its descendants.
	BView* FindView(const char* name) const;

	// --- Geometry ------------------------------------------------------------
	BRect Bounds() const;
	BRect Frame() const;
	BPoint LeftTop() const { return fBoundsOrigin; }
	void MoveBy(float dx, float dy);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void ResizeBy(float dWidth, float dHeight);
	void ResizeTo(float width, float height);
	void ScrollBy(float dx, float dy);
	void ScrollTo(BPoint where);
	void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;
	void ConvertToParent(BPoint* point) const;
	BPoint ConvertToParent(BPoint point) const;
	void ConvertToParent(BRect* rect) const;
	BRect ConvertToParent(BRect rect) const;
	void ConvertFromParent(BPoint* point) const;
	BPoint ConvertFromParent(BPoint point) const;
	void ConvertFromParent(BRect* rect) const;
	BRect ConvertFromParent(BRect rect) const;

	// --- Flags and modes ---------------------------------------------------------
	virtual void SetFlags(uint32 flags);
	uint32 Flags() const { return fFlags; }
	virtual void SetResizingMode(uint32 mode);
	uint32 ResizingMode() const { return fResizingMode; }
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	bool IsHidden(const BView* lookingFrom) const;

	// --- Drawing state -------------------------------------------------------------
	virtual void SetViewColor(rgb_color color);
	void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color ViewColor() const { return fViewColor; }
	virtual void SetHighColor(rgb_color color);
	void SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color HighColor() const { return fHighColor; }
	virtual void SetLowColor(rgb_color color);
	void SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color LowColor() const { return fLowColor; }
	virtual void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const { return fDrawingMode; }
	void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
	void GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const;
	virtual void SetPenSize(float size);
	float PenSize() const { return fPenSize; }
	void MovePenTo(BPoint point);
	void MovePenTo(float x, float y);
	void MovePenBy(float x, float y);
	BPoint PenLocation() const { return fPenLocation; }
	// Takes the attributes named in `mask` (B_FONT_*) from `font`.
	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	// Saves and restores colours, modes, pen and font.
	void PushState();
	void PopState();

	// --- Drawing ---------------------------------------------------------------------
	// Lines and shapes take a pattern (B_SOLID_HIGH: the high colour).
	void StrokeLine(BPoint toPoint, ::pattern pattern = B_SOLID_HIGH);
	void StrokeLine(BPoint start, BPoint end, ::pattern pattern = B_SOLID_HIGH);
	void StrokeRect(BRect rect, ::pattern pattern = B_SOLID_HIGH);
	void FillRect(BRect rect, ::pattern pattern = B_SOLID_HIGH);
	void FillRegion(BRegion* region, ::pattern pattern = B_SOLID_HIGH);
	void InvertRect(BRect rect);
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius,
		::pattern pattern = B_SOLID_HIGH);
	void FillRoundRect(BRect rect, float xRadius, float yRadius,
		::pattern pattern = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, ::pattern pattern = B_SOLID_HIGH);
	void StrokeEllipse(BPoint center, float xRadius, float yRadius,
		::pattern pattern = B_SOLID_HIGH);
	void FillEllipse(BRect rect, ::pattern pattern = B_SOLID_HIGH);
	void FillEllipse(BPoint center, float xRadius, float yRadius,
		::pattern pattern = B_SOLID_HIGH);
	// Angles in degrees, counter-clockwise from three o'clock.
	void StrokeArc(BRect rect, float startAngle, float arcAngle,
		::pattern pattern = B_SOLID_HIGH);
	void StrokeArc(BPoint center, float xRadius, float yRadius, float startAngle,
		float arcAngle, ::pattern pattern = B_SOLID_HIGH);
	void FillArc(BRect rect, float startAngle, float arcAngle,
		::pattern pattern = B_SOLID_HIGH);
	void FillArc(BPoint center, float xRadius, float yRadius, float startAngle,
		float arcAngle, ::pattern pattern = B_SOLID_HIGH);
	void StrokeTriangle(BPoint first, BPoint second, BPoint third,
		::pattern pattern = B_SOLID_HIGH);
	void FillTriangle(BPoint first, BPoint second, BPoint third,
		::pattern pattern = B_SOLID_HIGH);
	void StrokePolygon(const BPoint* points, int32 count, bool closed = true,
		::pattern pattern = B_SOLID_HIGH);
	void FillPolygon(const BPoint* points, int32 count, ::pattern pattern = B_SOLID_HIGH);

	// A batch of lines of their own colours, drawn by EndLineArray.
	void BeginLineArray(int32 count);
	void AddLine(BPoint start, BPoint end, rgb_color color);
	void EndLineArray();

	// Text in the high colour with its baseline at the pen (or `location`);
	// the pen moves to the end of the text.
	void DrawString(const char* string, escapement_delta* delta = nullptr);
	void DrawString(const char* string, BPoint location, escapement_delta* delta = nullptr);
	void DrawString(const char* string, int32 length, escapement_delta* delta = nullptr);
	void DrawString(const char* string, int32 length, BPoint location,
		escapement_delta* delta = nullptr);
	void DrawChar(char character);
	void DrawChar(char character, BPoint location);

	// At the pen, at a point (natural size), or scaled into a rect; the
	// source form draws a part of the bitmap. B_OP_COPY copies the pixels,
	// B_OP_OVER and B_OP_ALPHA blend them by their alpha.
	void DrawBitmap(const BBitmap* bitmap);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect destRect);
	void DrawBitmap(const BBitmap* bitmap, BRect sourceRect, BRect destRect);
	void DrawBitmapAsync(const BBitmap* bitmap, BPoint where) { DrawBitmap(bitmap, where); }
	void DrawBitmapAsync(const BBitmap* bitmap, BRect destRect) { DrawBitmap(bitmap, destRect); }
	void DrawBitmapAsync(const BBitmap* bitmap, BRect sourceRect, BRect destRect)
	{
		DrawBitmap(bitmap, sourceRect, destRect);
	}

	// Draws laid-out text (one paragraph, say) with its top-left at `where`;
	// bytes [selectionStart, selectionEnd) get the selection background and,
	// when given, the selection text colour. Only lines meeting the current
	// update are drawn.
	void DrawTextLayout(const DisplayTextLayout& layout, BPoint where,
		int32 selectionStart = 0, int32 selectionEnd = 0,
		rgb_color selectionBackground = make_color(0, 0, 0),
		const rgb_color* selectionText = nullptr);

	// Copies pixels of the view from one place to another (for scrolling).
	void CopyBits(BRect source, BRect dest);

	// --- Clipping --------------------------------------------------------------------
	// Limits drawing further (view coordinates), until cleared with null.
	void ConstrainClippingRegion(BRegion* region);
	void ClipToRect(BRect rect);
	void GetClippingRegion(BRegion* region) const;

	// --- Updates ------------------------------------------------------------------------
	void Invalidate();
	void Invalidate(BRect rect);
	// Shows what was drawn outside an update now.
	void Flush() const;
	void Sync() const;

	// --- Input -------------------------------------------------------------------------------
	// The pointer in view coordinates and the buttons held. With
	// checkMessageQueue, while a mouse message is being handled the answer
	// is that message's state (so a MouseDown sees the press that caused
	// it); otherwise it is the display server's current state.
	void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);
	status_t SetEventMask(uint32 mask, uint32 options = 0);
	uint32 EventMask() const { return fEventMask; }
	// Like SetEventMask, but only until the buttons are released.
	status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
	virtual void MakeFocus(bool focus = true);
	bool IsFocus() const;
	// The scroll bar aimed at this view, if any.
	BScrollBar* ScrollBar(orientation direction) const;

	// A short text about the view (copied; null or empty: none): its
	// window shows it near the pointer when the pointer rests on the view
	// (and a host such as the tray shows it for its icon).
	void SetToolTip(const char* text) { fToolTip.SetTo(text != nullptr ? text : ""); }
	const char* ToolTipText() const { return fToolTip.String(); }
	// The tooltip for the point `where` (view coordinates), for views
	// whose parts have tooltips of their own (the rows of a list); false
	// for none. By default the view's own text.
	virtual bool GetToolTipAt(BPoint where, BString* text);

private:
	friend class BWindow;
	friend class BScrollBar;

	struct State;
	void _InitData(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	void _Attach(BWindow* window);
	void _Detach();
	void _CallAttached(bool all);
	void _CallDetached(bool all);
	void _ParentResized(float dWidth, float dHeight);
	void _FrameChanged(BRect oldFrame);
	bool _BeginDrawing();
	void _FinishDrawing(BRect viewRect);
	display_paint _Paint(const ::pattern& pattern) const;
	display_rect _ToSurface(BRect rect) const;
	BPoint _WindowOrigin() const;
	BRect _VisibleInWindow() const;

	// Told by BView::ScrollTo that its target moved (overridden by
	// BScrollBar, which then shows the new value).
	virtual void _ScrollTargetMoved(orientation direction, float value);

	BRect fFrame;               // in the parent's coordinates
	BPoint fBoundsOrigin;       // scroll position
	uint32 fResizingMode;
	uint32 fFlags;
	uint32 fEventMask = 0;
	uint32 fEventOptions = 0;
	uint32 fMouseEventMask = 0;
	int32 fHideLevel = 0;
	bool fIsTopView = false;   // the window's own root view

	BView* fParent = nullptr;
	BWindow* fWindow = nullptr;
	BList fChildren;

	rgb_color fViewColor;
	rgb_color fHighColor;
	rgb_color fLowColor;
	drawing_mode fDrawingMode = B_OP_COPY;
	source_alpha fAlphaSource = B_PIXEL_ALPHA;
	alpha_function fAlphaFunction = B_ALPHA_OVERLAY;
	float fPenSize = 1.0f;
	BPoint fPenLocation;
	BFont fFont;
	State* fStateStack = nullptr;
	BRegion* fUserClip = nullptr;   // view coordinates

	struct LineArray;
	LineArray* fLineArray = nullptr;

	BString fToolTip;

	BScrollBar* fScrollBar[2] = {nullptr, nullptr};      // B_HORIZONTAL, B_VERTICAL
	BView* fScrollBarView[2] = {nullptr, nullptr};
};
