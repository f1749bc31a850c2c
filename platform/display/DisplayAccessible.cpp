// The windows' accessible trees as Qt's accessibility sees them (and its
// AT-SPI bridge carries to screen readers). Each window's latest tree, as
// its thread handed it over, lives on the GUI thread; the interfaces made
// here read it and nothing else, and what a screen reader asks for goes back
// to the window as a posted action. An interface is made for a node or an
// item only when someone asks for it, so a list of ten thousand rows costs
// ten thousand small records, not ten thousand objects.

#include <DisplayAccessible.h>
#include <DisplayServer.h>

#include "DisplayAccessiblePrivate.h"
#include "DisplayServerPrivate.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

using namespace display_private;

namespace {

// Atomic because AccessibilityActive() reads it without a lock while the GUI thread changes it.
// The writers that use exchange() learn the old value and so react only to a change from off to
// on.
std::atomic<bool> sAccessibilityActive{false};

// Trees handed over and not yet taken by the GUI thread.
std::mutex sPendingLock;
// Holds at most one tree per window, the latest. An entry also means that a TakeTree() is already
// posted for that window, which is how SetAccessibleTree() avoids posting a second one.
std::map<display_window_id, std::shared_ptr<const display_accessible_tree>> sPending;

class NodeInterface;

// One window's tree and the interfaces made for it (GUI thread).
struct WindowAccessibles {
	// The tree is const and shared, so it passes between threads without a copy. The positions in
	// the two maps below belong to this very tree and are rebuilt with it in TakeTree().
	std::shared_ptr<const display_accessible_tree> tree;
	std::map<uint64_t, size_t> index;                 // key -> position in tree->nodes
	std::map<uint64_t, std::vector<size_t>> children;  // key (0: the window) -> child nodes
	// The key is (node key, item), with item -1 for the node itself. Pairs sort by node first and
	// then by item, so a node's rows lie together in order, which AnnounceItems() relies on to
	// drop the tail. The values are Qt's ids rather than pointers, because Qt's cache owns the
	// interfaces.
	std::map<std::pair<uint64_t, int32_t>, QAccessible::Id> made;
};

std::map<display_window_id, WindowAccessibles> sWindows;   // GUI thread only

// Looks up without creating an entry. TakeTree() takes a missing entry as the sign of a window's
// first tree, so an entry made by a mere question would keep it from connecting to the window's
// destruction.
WindowAccessibles* Accessibles(display_window_id window)
{
	auto found = sWindows.find(window);
	return found != sWindows.end() ? &found->second : nullptr;
}

QString Text(const std::string& text)
{
	return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Offsets: the window's are UTF-8 bytes, Qt's are UTF-16 units.
int Utf16Offset(const std::string& text, int32_t byteOffset)
{
	// Out of range offsets are pulled to the nearest end. In "né!" the é takes two bytes, so byte
	// offset 3 covers "né" and gives 2 UTF-16 units.
	byteOffset = std::clamp<int32_t>(byteOffset, 0, static_cast<int32_t>(text.size()));
	return static_cast<int>(QString::fromUtf8(text.data(), byteOffset).size());
}

int32_t ByteOffset(const QString& text, int offset)
{
	// The way back from Utf16Offset(): in "né!" offset 2 covers "né", which is 3 bytes in UTF-8.
	offset = std::clamp<int>(offset, 0, static_cast<int>(text.size()));
	return static_cast<int32_t>(text.left(offset).toUtf8().size());
}

QAccessible::Role QtRole(uint32_t role)
{
	// Text fields and text areas share one Qt role, so the role alone no longer tells them apart.
	// A role not listed here shows as a plain pane.
	switch (role) {
		case kAccessibleWindowRole: return QAccessible::Window;
		case kAccessibleAlertRole: return QAccessible::AlertMessage;
		case kAccessibleMenuBarRole: return QAccessible::MenuBar;
		case kAccessibleMenuRole: return QAccessible::PopupMenu;
		case kAccessibleMenuItemRole: return QAccessible::MenuItem;
		case kAccessiblePushButtonRole: return QAccessible::PushButton;
		case kAccessibleCheckBoxRole: return QAccessible::CheckBox;
		case kAccessibleRadioButtonRole: return QAccessible::RadioButton;
		case kAccessibleTextFieldRole:
		case kAccessibleTextAreaRole: return QAccessible::EditableText;
		case kAccessibleListRole: return QAccessible::List;
		case kAccessibleListItemRole: return QAccessible::ListItem;
		case kAccessibleScrollBarRole: return QAccessible::ScrollBar;
		case kAccessibleLabelRole: return QAccessible::StaticText;
		case kAccessibleGroupRole: return QAccessible::Grouping;
		case kAccessibleComboBoxRole: return QAccessible::ComboBox;
		case kAccessibleImageRole: return QAccessible::Graphic;
		default: return QAccessible::Pane;
	}
}

QAccessible::State QtState(uint32_t states)
{
	// Each flag depends on one bit alone. The announcements also pass in the exclusive or of two
	// state masks to get the set of changed states, and a flag derived from several bits would
	// come out wrong there.
	QAccessible::State state;
	state.focusable = (states & kAccessibleFocusable) != 0;
	state.focused = (states & kAccessibleFocused) != 0;
	state.selectable = (states & kAccessibleSelectable) != 0;
	state.selected = (states & kAccessibleSelected) != 0;
	state.checkable = (states & kAccessibleCheckable) != 0;
	state.checked = (states & kAccessibleChecked) != 0;
	state.disabled = (states & kAccessibleDisabled) != 0;
	state.defaultButton = (states & kAccessibleDefault) != 0;
	state.editable = (states & kAccessibleEditable) != 0;
	state.readOnly = (states & kAccessibleReadOnly) != 0;
	state.multiLine = (states & kAccessibleMultiLine) != 0;
	state.hasPopup = (states & kAccessibleHasPopup) != 0;
	state.invisible = (states & kAccessibleInvisible) != 0;
	state.multiSelectable = (states & kAccessibleMultiSelectable) != 0;
	state.passwordEdit = (states & kAccessiblePassword) != 0;
	return state;
}

void Request(display_window_id window, const display_accessible_action& action)
{
	std::shared_ptr<WindowShared> shared = Server::Get().Shared(window);
	if (!shared)
		return;
	std::shared_ptr<DisplayEventSink> sink;
	{
		// The lock covers only the copy of the pointer. The sink is called without it, so it may
		// take locks of its own, and the copy keeps it alive during the call even if the window
		// lets go of it meanwhile.
		std::lock_guard<std::mutex> locker(shared->lock);
		sink = shared->sink;
	}
	if (sink)
		sink->AccessibleActionArrived(window, action);
}

QRect ScreenRect(display_window_id window, const display_rect& frame)
{
	ServerWindow* serverWindow = Server::Get().Window(window);
	// A frame that ends before it starts is empty and gives a null rectangle, as does a window
	// that is gone.
	if (serverWindow == nullptr || frame.right < frame.left || frame.bottom < frame.top)
		return QRect();
	QPoint origin = serverWindow->mapToGlobal(QPoint(0, 0));
	// Right and bottom belong to the frame, hence the + 1: left 10 and right 19 make a width of
	// 10. Fractional edges are then widened outwards to whole pixels.
	QRectF rect(frame.left, frame.top, frame.right - frame.left + 1, frame.bottom - frame.top + 1);
	return rect.translated(origin).toAlignedRect();
}

QAccessibleInterface* WindowRoot(display_window_id window)
{
	// Qt makes the root through Factory() when it is first asked for and returns the same one
	// afterwards.
	ServerWindow* serverWindow = Server::Get().Window(window);
	return serverWindow != nullptr ? QAccessible::queryAccessibleInterface(serverWindow) : nullptr;
}

// Declared ahead because NodeInterface reaches its parent and children through it, while its body
// creates NodeInterface objects.
QAccessibleInterface* Interface(display_window_id window, uint64_t key, int32_t item);

// A node of a window's tree, or an item of a node (item >= 0).
class NodeInterface : public QAccessibleInterface, public QAccessibleActionInterface,
	public QAccessibleTextInterface, public QAccessibleEditableTextInterface,
	public QAccessibleValueInterface {
public:
	// Keeps only the window, key and item, and no pointer into the tree. That lets the tree be
	// replaced underneath: the same object then reads the new data, or turns invalid when its node
	// is gone.
	NodeInterface(display_window_id window, uint64_t key, int32_t item)
		:
		fWindow(window),
		fKey(key),
		fItem(item)
	{
	}

	display_window_id Window() const { return fWindow; }
	uint64_t Key() const { return fKey; }
	int32_t Item() const { return fItem; }

	const display_accessible_node* Node() const
	{
		// Looked up afresh at each call. The pointer returned is into the current tree, so it must
		// not be kept beyond the next TakeTree() of this window.
		WindowAccessibles* accessibles = Accessibles(fWindow);
		if (accessibles == nullptr || !accessibles->tree)
			return nullptr;
		auto found = accessibles->index.find(fKey);
		if (found == accessibles->index.end())
			return nullptr;
		return &accessibles->tree->nodes[found->second];
	}

	const display_accessible_item* ItemData() const
	{
		const display_accessible_node* node = Node();
		// An item is known by its position and not by its content: once the first row is removed,
		// the interface of item 0 describes the row that was item 1. A position past the end gives
		// null, which is what makes isValid() false.
		if (node == nullptr || fItem < 0 || static_cast<size_t>(fItem) >= node->items.size())
			return nullptr;
		return &node->items[static_cast<size_t>(fItem)];
	}

	uint32_t States() const
	{
		// An item answers with its own states, never those of its node. Something that is gone has
		// none, so it also offers no action that depends on them.
		if (fItem >= 0) {
			const display_accessible_item* item = ItemData();
			return item != nullptr ? item->states : 0;
		}
		const display_accessible_node* node = Node();
		return node != nullptr ? node->states : 0;
	}

	uint32_t Actions() const
	{
		if (fItem >= 0) {
			const display_accessible_item* item = ItemData();
			return item != nullptr ? item->actions : 0;
		}
		const display_accessible_node* node = Node();
		return node != nullptr ? node->actions : 0;
	}

	// --- QAccessibleInterface ---------------------------------------------
	bool isValid() const override { return fItem >= 0 ? ItemData() != nullptr : Node() != nullptr; }
	// No QObject stands behind a node, so Qt cannot find its interface from an object. Interface()
	// therefore registers it by hand and remembers its id.
	QObject* object() const override { return nullptr; }
	QWindow* window() const override { return Server::Get().Window(fWindow); }

	QAccessibleInterface* childAt(int x, int y) const override
	{
		// Looks at direct children only, and the first one that contains the point wins. The
		// search goes through child(), so it makes interfaces for the children it passes.
		for (int i = 0; i < childCount(); i++) {
			QAccessibleInterface* each = child(i);
			if (each != nullptr && each->rect().contains(x, y))
				return each;
		}
		return nullptr;
	}

	QAccessibleInterface* parent() const override
	{
		// The parent of an item is its own node: the same key with item -1. A node with parent key
		// 0 sits directly below the window.
		if (fItem >= 0)
			return Interface(fWindow, fKey, -1);
		const display_accessible_node* node = Node();
		if (node == nullptr || node->parent == 0)
			return WindowRoot(fWindow);
		return Interface(fWindow, node->parent, -1);
	}

	QAccessibleInterface* child(int index) const override
	{
		if (fItem >= 0 || index < 0)
			return nullptr;
		const display_accessible_node* node = Node();
		WindowAccessibles* accessibles = Accessibles(fWindow);
		if (node == nullptr || accessibles == nullptr)
			return nullptr;
		// The index operator adds an empty list for a node without child nodes, so the reference
		// is good either way and the arithmetic below goes straight on to the items.
		const std::vector<size_t>& nodes = accessibles->children[fKey];
		if (static_cast<size_t>(index) < nodes.size())
			return Interface(fWindow, accessibles->tree->nodes[nodes[static_cast<size_t>(index)]].key, -1);
		// Child nodes come first and items after them. With 2 child nodes and 3 items, index 3
		// becomes item 1 and index 5 is past the end. childCount() and indexOfChild() must keep to
		// the same order.
		size_t item = static_cast<size_t>(index) - nodes.size();
		if (item < node->items.size())
			return Interface(fWindow, fKey, static_cast<int32_t>(item));
		return nullptr;
	}

	int childCount() const override
	{
		if (fItem >= 0)
			return 0;
		const display_accessible_node* node = Node();
		WindowAccessibles* accessibles = Accessibles(fWindow);
		if (node == nullptr || accessibles == nullptr)
			return 0;
		auto found = accessibles->children.find(fKey);
		size_t nodes = found != accessibles->children.end() ? found->second.size() : 0;
		return static_cast<int>(nodes + node->items.size());
	}

	int indexOfChild(const QAccessibleInterface* child) const override
	{
		// A child that is not a NodeInterface, such as a window's root, fails the cast and gets
		// -1, as does a node of another window.
		auto* other = dynamic_cast<const NodeInterface*>(child);
		WindowAccessibles* accessibles = Accessibles(fWindow);
		if (other == nullptr || accessibles == nullptr || other->fWindow != fWindow)
			return -1;
		const std::vector<size_t>& nodes = accessibles->children[fKey];
		// Tested before the nodes, because an item carries the key of the node it belongs to. Its
		// index follows the child nodes, as in child().
		if (other->fKey == fKey && other->fItem >= 0)
			return static_cast<int>(nodes.size()) + other->fItem;
		for (size_t i = 0; i < nodes.size(); i++) {
			// The item test matters: a row of a child node has that node's key too, but it is a
			// grandchild and not a child.
			if (accessibles->tree->nodes[nodes[i]].key == other->fKey && other->fItem < 0)
				return static_cast<int>(i);
		}
		return -1;
	}

	QString text(QAccessible::Text which) const override
	{
		const std::string* name = nullptr;
		const std::string* description = nullptr;
		if (fItem >= 0) {
			if (const display_accessible_item* item = ItemData()) {
				name = &item->name;
				description = &item->description;
			}
		} else if (const display_accessible_node* node = Node()) {
			name = &node->name;
			description = &node->description;
			// The text wins over the number when a node has both. Items have neither, so asking
			// for an item's value returns an empty string.
			if (which == QAccessible::Value && node->hasText)
				return Text(node->text);
			if (which == QAccessible::Value && node->hasValue)
				return QString::number(node->value);
		}
		if (which == QAccessible::Name && name != nullptr)
			return Text(*name);
		if (which == QAccessible::Description && description != nullptr)
			return Text(*description);
		return QString();
	}

	void setText(QAccessible::Text which, const QString& text) override
	{
		const display_accessible_node* node = Node();
		// Only the value of a node that holds text can be set this way. Other requests are dropped
		// without an answer.
		if (which != QAccessible::Value || fItem >= 0 || node == nullptr || !node->hasText)
			return;
		display_accessible_action action;
		action.request = kAccessibleDoReplaceText;
		action.key = fKey;
		action.start = 0;
		// Replaces everything from 0 to the end. The size is already in bytes, the unit the window
		// expects, so it needs no conversion: "né" gives 3.
		action.end = static_cast<int32_t>(node->text.size());
		action.text = text.toStdString();
		// Nothing changes here yet. The new text becomes visible to Qt when the window hands over
		// its next tree.
		Request(fWindow, action);
	}

	QRect rect() const override
	{
		if (fItem >= 0) {
			const display_accessible_item* item = ItemData();
			return item != nullptr ? ScreenRect(fWindow, item->frame) : QRect();
		}
		const display_accessible_node* node = Node();
		return node != nullptr ? ScreenRect(fWindow, node->frame) : QRect();
	}

	QAccessible::Role role() const override
	{
		if (fItem >= 0) {
			const display_accessible_item* item = ItemData();
			// An item that is gone still answers with a role, that of a list item, as a node that
			// is gone answers with that of a pane.
			return QtRole(item != nullptr ? item->role : kAccessibleListItemRole);
		}
		const display_accessible_node* node = Node();
		return QtRole(node != nullptr ? node->role : kAccessiblePaneRole);
	}

	QAccessible::State state() const override { return QtState(States()); }

	void* interface_cast(QAccessible::InterfaceType type) override
	{
		// Left null for items, which therefore get the action interface and none of the others.
		const display_accessible_node* node = fItem < 0 ? Node() : nullptr;
		switch (type) {
			case QAccessible::ActionInterface:
				// The cast is needed before the pointer turns into void*: with several base
				// classes each one lies at its own address within the object, and Qt uses the
				// result as exactly the type it asked for.
				return static_cast<QAccessibleActionInterface*>(this);
			case QAccessible::TextInterface:
				return node != nullptr && node->hasText
					? static_cast<QAccessibleTextInterface*>(this) : nullptr;
			case QAccessible::EditableTextInterface:
				// Editing needs the editable state as well as text, so a read-only text can be
				// read and selected but offers no way to change it.
				return node != nullptr && node->hasText && (node->states & kAccessibleEditable)
					? static_cast<QAccessibleEditableTextInterface*>(this) : nullptr;
			case QAccessible::ValueInterface:
				return node != nullptr && node->hasValue
					? static_cast<QAccessibleValueInterface*>(this) : nullptr;
			default:
				return nullptr;
		}
	}

	// --- Actions ---------------------------------------------------------------
	QStringList actionNames() const override
	{
		QStringList names;
		uint32_t actions = Actions();
		if (actions & kAccessiblePress)
			names << pressAction();
		if (actions & kAccessibleToggle)
			names << toggleAction();
		if (actions & kAccessibleOpenMenu)
			names << showMenuAction();
		// Being focusable is enough to offer the focus action, even when the window did not list
		// it among the actions.
		if ((actions & kAccessibleSetFocus) || (States() & kAccessibleFocusable))
			names << setFocusAction();
		return names;
	}

	void doAction(const QString& name) override
	{
		display_accessible_action action;
		action.key = fKey;
		// -1 here tells the window that the node itself is meant.
		action.item = fItem;
		if (name == pressAction())
			action.request = kAccessibleDoPress;
		else if (name == toggleAction())
			action.request = kAccessibleDoToggle;
		else if (name == showMenuAction())
			action.request = kAccessibleDoOpenMenu;
		else if (name == setFocusAction())
			action.request = fItem >= 0 ? kAccessibleDoSelect : kAccessibleDoFocus;
		else
			return;
		// A screen reader may still hold names from an earlier tree, so the action is carried out
		// only if the present one offers it.
		if (!actionNames().contains(name))
			return;
		Request(fWindow, action);
	}

	QStringList keyBindingsForAction(const QString&) const override { return QStringList(); }

	// --- Text --------------------------------------------------------------------
	QString Whole() const
	{
		const display_accessible_node* node = Node();
		// (A password's text is bullets already.)
		return node != nullptr ? Text(node->text) : QString();
	}

	void selection(int selectionIndex, int* startOffset, int* endOffset) const override
	{
		*startOffset = *endOffset = 0;
		// Both offsets were set to 0 first, so each early return leaves a defined, empty range. A
		// text has one selection at most, hence only index 0 is answered.
		const display_accessible_node* node = Node();
		if (node == nullptr || selectionIndex != 0 || node->selectionStart == node->selectionEnd)
			return;
		*startOffset = Utf16Offset(node->text, node->selectionStart);
		*endOffset = Utf16Offset(node->text, node->selectionEnd);
	}

	int selectionCount() const override
	{
		const display_accessible_node* node = Node();
		return node != nullptr && node->selectionStart != node->selectionEnd ? 1 : 0;
	}

	void addSelection(int startOffset, int endOffset) override
	{
		// With a single selection there is nothing to add to, so this replaces the one that
		// exists.
		setSelection(0, startOffset, endOffset);
	}

	void removeSelection(int) override
	{
		// Dropping the selection means collapsing it to the caret, which stays where it is.
		setCursorPosition(cursorPosition());
	}

	void setSelection(int, int startOffset, int endOffset) override
	{
		QString whole = Whole();
		display_accessible_action action;
		action.request = kAccessibleDoSetSelection;
		action.key = fKey;
		// The ends may come in either order and are sorted, then turned into bytes. In "né!" the
		// call with 3 and 1 asks for bytes 1 to 4.
		action.start = ByteOffset(whole, std::min(startOffset, endOffset));
		action.end = ByteOffset(whole, std::max(startOffset, endOffset));
		Request(fWindow, action);
	}

	int cursorPosition() const override
	{
		const display_accessible_node* node = Node();
		return node != nullptr ? Utf16Offset(node->text, node->caret) : 0;
	}

	// An empty selection at the position stands for the caret, so no separate request is needed.
	void setCursorPosition(int position) override { setSelection(0, position, position); }

	QString text(int startOffset, int endOffset) const override
	{
		QString whole = Whole();
		startOffset = std::clamp<int>(startOffset, 0, static_cast<int>(whole.size()));
		// A negative end means up to the end of the text. An end before the start is raised to the
		// start and gives an empty string instead of a negative length.
		endOffset = endOffset < 0 ? static_cast<int>(whole.size())
			: std::clamp<int>(endOffset, startOffset, static_cast<int>(whole.size()));
		return whole.mid(startOffset, endOffset - startOffset);
	}

	// The piece of text of the kind `boundary` that holds `offset`.
	QString Piece(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const
	{
		// This one function serves the text at, before and after an offset. It sets start and end
		// to -1 for an offset outside the text, and the two neighbour functions test for that.
		QString whole = Whole();
		int length = static_cast<int>(whole.size());
		*start = *end = -1;
		// The offset equal to the length is allowed: it is where the caret stands after the last
		// character.
		if (offset < 0 || offset > length)
			return QString();
		if (boundary == QAccessible::NoBoundary || boundary == QAccessible::ParagraphBoundary
			|| boundary == QAccessible::LineBoundary) {
			if (boundary == QAccessible::NoBoundary) {
				*start = 0;
				*end = length;
			} else {
				// In "ab\ncd" offset 1 gives 0 to 3, "ab\n", and offset 3 gives 3 to 5, "cd": the
				// line break belongs to the line it ends. At offset 0 the search is skipped,
				// because Qt takes a start of -1 as the last character and would find a break
				// further on.
				int before = offset > 0 ? static_cast<int>(whole.lastIndexOf(QLatin1Char('\n'), offset - 1)) : -1;
				int after = static_cast<int>(whole.indexOf(QLatin1Char('\n'), offset));
				*start = before + 1;
				*end = after < 0 ? length : after + 1;
			}
			return whole.mid(*start, *end - *start);
		}
		// A boundary that is neither word nor sentence is treated as a single character as the
		// reader sees it, so an emoji or a letter with a combining accent is not cut in two.
		QTextBoundaryFinder::BoundaryType type = boundary == QAccessible::WordBoundary
			? QTextBoundaryFinder::Word
			: boundary == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
			: QTextBoundaryFinder::Grapheme;
		QTextBoundaryFinder finder(type, whole);
		finder.setPosition(offset);
		// An offset on a boundary starts its own piece; inside a piece the start lies further
		// back. In "ab cd" with words, offset 1 gives 0 to 2, "ab", and offset 2 gives 2 to 3, the
		// space.
		int from = finder.isAtBoundary() ? offset : static_cast<int>(finder.toPreviousBoundary());
		// Set again because the step back above may have moved the finder, and the end must be
		// searched from the offset.
		finder.setPosition(offset);
		int to = static_cast<int>(finder.toNextBoundary());
		if (from < 0)
			from = 0;
		// The finder returns -1 when no boundary follows, as at the very end of the text. The
		// piece is then empty there.
		if (to < 0)
			to = length;
		*start = from;
		*end = to;
		return whole.mid(from, to - from);
	}

	QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
		int* end) const override
	{
		int pieceStart;
		int pieceEnd;
		Piece(offset, boundary, &pieceStart, &pieceEnd);
		// Covers both the first piece, which has nothing before it, and the -1 of an offset
		// outside the text.
		if (pieceStart <= 0) {
			*start = *end = -1;
			return QString();
		}
		// The unit just before this piece is in the piece before it. In "ab\ncd" with lines,
		// offset 4 lies in a piece starting at 3, and offset 2 leads to "ab\n".
		return Piece(pieceStart - 1, boundary, start, end);
	}

	QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
		int* end) const override
	{
		int pieceStart;
		int pieceEnd;
		Piece(offset, boundary, &pieceStart, &pieceEnd);
		// The last piece ends at the length and has no successor. Otherwise its end is the first
		// offset of the next piece, so no + 1 is needed.
		if (pieceEnd < 0 || pieceEnd >= characterCount()) {
			*start = *end = -1;
			return QString();
		}
		return Piece(pieceEnd, boundary, start, end);
	}

	QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
		int* end) const override
	{
		return Piece(offset, boundary, start, end);
	}

	int characterCount() const override { return static_cast<int>(Whole().size()); }
	// No positions of single characters are known here, so this and the next two answer with an
	// empty rectangle, with -1 and by doing nothing.
	QRect characterRect(int) const override { return QRect(); }
	int offsetAtPoint(const QPoint&) const override { return -1; }
	void scrollToSubstring(int, int) override {}

	// Reports the whole text as one run without attributes, so a reader that walks from run to run
	// is done after one step.
	QString attributes(int, int* startOffset, int* endOffset) const override
	{
		*startOffset = 0;
		*endOffset = characterCount();
		return QString();
	}

	// --- Editable text ----------------------------------------------------------
	void deleteText(int startOffset, int endOffset) override
	{
		replaceText(startOffset, endOffset, QString());
	}

	void insertText(int offset, const QString& text) override
	{
		// An insertion is a replacement of the empty range at the offset, just as a deletion is a
		// replacement by nothing.
		replaceText(offset, offset, text);
	}

	void replaceText(int startOffset, int endOffset, const QString& text) override
	{
		// The offsets are converted against the text of the current tree, the one the reader took
		// them from, since the byte positions depend on the characters before them.
		QString whole = Whole();
		display_accessible_action action;
		action.request = kAccessibleDoReplaceText;
		action.key = fKey;
		action.start = ByteOffset(whole, std::min(startOffset, endOffset));
		action.end = ByteOffset(whole, std::max(startOffset, endOffset));
		action.text = text.toStdString();
		Request(fWindow, action);
	}

	// --- Value -----------------------------------------------------------------
	QVariant currentValue() const override
	{
		const display_accessible_node* node = Node();
		return node != nullptr ? QVariant(node->value) : QVariant();
	}

	void setCurrentValue(const QVariant& value) override
	{
		display_accessible_action action;
		action.request = kAccessibleDoSetValue;
		action.key = fKey;
		action.value = value.toDouble();
		Request(fWindow, action);
	}

	QVariant maximumValue() const override
	{
		const display_accessible_node* node = Node();
		return node != nullptr ? QVariant(node->maximum) : QVariant();
	}

	QVariant minimumValue() const override
	{
		const display_accessible_node* node = Node();
		return node != nullptr ? QVariant(node->minimum) : QVariant();
	}

	QVariant minimumStepSize() const override
	{
		const display_accessible_node* node = Node();
		return node != nullptr ? QVariant(node->step) : QVariant();
	}

private:
	display_window_id fWindow;
	uint64_t fKey;
	// -1 when this stands for the node itself, otherwise the position in the node's items.
	int32_t fItem;
};

// The interface of a node or item, made when first asked for and kept
// until the node or the window goes.
QAccessibleInterface* Interface(display_window_id window, uint64_t key, int32_t item)
{
	WindowAccessibles* accessibles = Accessibles(window);
	// Only the key is checked. An item past the end still gets an interface, one whose isValid()
	// is false.
	if (accessibles == nullptr || accessibles->index.count(key) == 0)
		return nullptr;
	auto made = accessibles->made.find({key, item});
	if (made != accessibles->made.end()) {
		// Qt may have deleted the interface on its own, so the id is looked up rather than
		// trusted; an id it no longer knows is dropped and a new interface made.
		if (QAccessibleInterface* known = QAccessible::accessibleInterface(made->second))
			return known;
		accessibles->made.erase(made);
	}
	auto* created = new NodeInterface(window, key, item);
	// Registering passes the object to Qt's cache, which owns it from here. It is freed through
	// deleteAccessibleInterface() with this id, not by deleting the pointer.
	accessibles->made[{key, item}] = QAccessible::registerAccessibleInterface(created);
	return created;
}

// The window itself: its title (or the tree's name) and its top nodes.
class WindowInterface : public QAccessibleInterface {
public:
	explicit WindowInterface(ServerWindow* window) : fWindow(window), fId(window->Id()) {}

	// Looks up by the id kept apart and only compares the pointer, so the question can be asked
	// without touching a window that is already gone.
	bool isValid() const override { return Server::Get().Window(fId) == fWindow; }
	QObject* object() const override { return fWindow; }
	QWindow* window() const override { return fWindow; }

	QAccessibleInterface* childAt(int x, int y) const override
	{
		for (int i = 0; i < childCount(); i++) {
			QAccessibleInterface* each = child(i);
			if (each != nullptr && each->rect().contains(x, y))
				return each;
		}
		return nullptr;
	}

	QAccessibleInterface* parent() const override
	{
		return QAccessible::queryAccessibleInterface(qApp);
	}

	QAccessibleInterface* child(int index) const override
	{
		WindowAccessibles* accessibles = Accessibles(fId);
		if (accessibles == nullptr || index < 0)
			return nullptr;
		// Key 0 stands for the window, so its list holds the top nodes. TakeTree() creates it even
		// for a tree without nodes.
		const std::vector<size_t>& top = accessibles->children[0];
		if (static_cast<size_t>(index) >= top.size())
			return nullptr;
		return Interface(fId, accessibles->tree->nodes[top[static_cast<size_t>(index)]].key, -1);
	}

	int childCount() const override
	{
		WindowAccessibles* accessibles = Accessibles(fId);
		if (accessibles == nullptr)
			return 0;
		auto found = accessibles->children.find(0);
		return found != accessibles->children.end() ? static_cast<int>(found->second.size()) : 0;
	}

	int indexOfChild(const QAccessibleInterface* child) const override
	{
		auto* node = dynamic_cast<const NodeInterface*>(child);
		WindowAccessibles* accessibles = Accessibles(fId);
		// Items are turned away first, because a row of a top node carries that node's key and
		// would be taken for the node itself.
		if (node == nullptr || accessibles == nullptr || node->Item() >= 0)
			return -1;
		const std::vector<size_t>& top = accessibles->children[0];
		for (size_t i = 0; i < top.size(); i++) {
			if (accessibles->tree->nodes[top[i]].key == node->Key())
				return static_cast<int>(i);
		}
		return -1;
	}

	QAccessibleInterface* focusChild() const override
	{
		WindowAccessibles* accessibles = Accessibles(fId);
		if (accessibles == nullptr || !accessibles->tree || accessibles->tree->focus == 0)
			return nullptr;
		// Goes straight to the focused node or row, however deep it lies, instead of stepping down
		// one level at a time. A focus of 0 means the tree has none.
		return Interface(fId, accessibles->tree->focus, accessibles->tree->focusItem);
	}

	QString text(QAccessible::Text which) const override
	{
		WindowAccessibles* accessibles = Accessibles(fId);
		const display_accessible_tree* tree = accessibles != nullptr ? accessibles->tree.get() : nullptr;
		// The name given with the tree comes first; an empty one, or no tree yet, falls back on
		// the window's title.
		if (which == QAccessible::Name)
			return tree != nullptr && !tree->name.empty() ? Text(tree->name) : fWindow->title();
		if (which == QAccessible::Description && tree != nullptr)
			return Text(tree->description);
		return QString();
	}

	void setText(QAccessible::Text, const QString&) override {}
	QRect rect() const override { return fWindow->geometry(); }

	QAccessible::Role role() const override
	{
		WindowAccessibles* accessibles = Accessibles(fId);
		if (accessibles != nullptr && accessibles->tree
			&& accessibles->tree->role == kAccessibleAlertRole) {
			return QAccessible::AlertMessage;
		}
		return QAccessible::Window;
	}

	QAccessible::State state() const override
	{
		QAccessible::State state;
		// These come from the Qt window itself and not from the tree, so they are right even
		// before a first tree arrives.
		state.active = fWindow->isActive();
		state.invisible = !fWindow->isVisible();
		state.modal = fWindow->IsModal();
		return state;
	}

private:
	ServerWindow* fWindow;
	display_window_id fId;
};

// The application: Qt's own, but with the pop-ups open over its windows
// among its children (Qt leaves pop-up windows out), so that a screen
// reader finds an open menu, its items and the highlighted one.
class ApplicationInterface : public QAccessibleApplication {
public:
	// The count, child() and indexOfChild() all build the same list anew, so their indexes agree
	// as long as no window opens, closes or hides in between.
	int childCount() const override { return static_cast<int>(Windows().size()); }

	QAccessibleInterface* child(int index) const override
	{
		std::vector<QWindow*> windows = Windows();
		if (index < 0 || static_cast<size_t>(index) >= windows.size())
			return nullptr;
		return windows[static_cast<size_t>(index)]->accessibleRoot();
	}

	int indexOfChild(const QAccessibleInterface* child) const override
	{
		if (child == nullptr)
			return -1;
		std::vector<QWindow*> windows = Windows();
		for (size_t i = 0; i < windows.size(); i++) {
			// Compares the window behind the interface, since object() of a window's root is the
			// window.
			if (windows[i] == child->object())
				return static_cast<int>(i);
		}
		return -1;
	}

	QAccessibleInterface* focusChild() const override
	{
		// The pop-up that has the grab comes before Qt's own answer, because an open menu takes
		// the keys without becoming the active window.
		ServerWindow* popup = Server::Get().grabbingPopup;
		if (popup != nullptr && popup->isVisible())
			return popup->accessibleRoot();
		return QAccessibleApplication::focusChild();
	}

private:
	// The windows as Qt lists them, and the pop-ups on the screen.
	static std::vector<QWindow*> Windows()
	{
		std::vector<QWindow*> windows;
		for (QWindow* window : QGuiApplication::topLevelWindows()) {
			if (window->type() == Qt::Desktop)
				continue;
			// A pop-up counts only while it is on the screen; other windows are listed even when
			// hidden and report that in their state.
			if (window->type() == Qt::Popup && !window->isVisible())
				continue;
			QAccessibleInterface* root = window->accessibleRoot();
			if (root != nullptr && root->object() != nullptr)
				windows.push_back(window);
		}
		return windows;
	}
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
	// Qt asks this for objects it has no interface for yet and owns what is returned. Null leaves
	// the object to the other factories.
	if (auto* window = dynamic_cast<ServerWindow*>(object))
		return new WindowInterface(window);
	if (object != nullptr && object == QCoreApplication::instance())
		return new ApplicationInterface;
	return nullptr;
}

class ActivationObserver : public QAccessible::ActivationObserver {
public:
	void accessibilityActiveChanged(bool active) override
	{
		// Only the change from off to on asks for trees, so a repeated notice does not make the
		// windows build them again.
		bool was = sAccessibilityActive.exchange(active);
		if (active && !was)
			AskEveryWindow();
	}

	static void AskEveryWindow()
	{
		// Goes to each window the server knows, through the same path as a reader's actions.
		// Windows that were open before a screen reader started get the chance to describe
		// themselves this way.
		display_accessible_action refresh;
		refresh.request = kAccessibleDoRefresh;
		for (auto& entry : Server::Get().windows)
			Request(entry.first, refresh);
	}
};

// Tests record the announcements instead (see RecordAccessibleEvents): the
// offscreen platform has no bridge, and Qt drops events without one.
void RecordEvent(QAccessibleEvent* event);
bool sRecording = false;   // GUI thread

// Announces one change of an existing node or item.
void Announce(QAccessibleEvent& event)
{
	// While recording, events go to the record and not to Qt. Without recording they are dropped
	// unless accessibility is in use.
	if (sRecording)
		RecordEvent(&event);
	else if (QAccessible::isActive())
		QAccessible::updateAccessibility(&event);
}

void AnnounceItems(display_window_id window, const display_accessible_node& before,
	const display_accessible_node& after, WindowAccessibles& accessibles)
{
	// Rows are compared by position over the part both trees have. Rows beyond it are handled
	// below, by deleting interfaces and one reorder event.
	size_t common = std::min(before.items.size(), after.items.size());
	for (size_t i = 0; i < common; i++) {
		const display_accessible_item& old = before.items[i];
		const display_accessible_item& now = after.items[i];
		bool made = accessibles.made.count({after.key, static_cast<int32_t>(i)}) != 0;
		bool selectedChanged = ((old.states ^ now.states) & kAccessibleSelected) != 0;
		// A row nobody asked about stays silent, so changes in a long list do not create an object
		// per row. A changed selection is the exception: it is announced, and its interface made,
		// in any case.
		if (!made && !selectedChanged)
			continue;
		QAccessibleInterface* item = Interface(window, after.key, static_cast<int32_t>(i));
		if (item == nullptr)
			continue;
		if (old.name != now.name) {
			QAccessibleEvent event(item, QAccessible::NameChanged);
			Announce(event);
		}
		if (old.description != now.description) {
			QAccessibleEvent event(item, QAccessible::DescriptionChanged);
			Announce(event);
		}
		if (old.states != now.states) {
			// The exclusive or leaves just the states that differ: selected and focusable before,
			// focusable now, gives selected alone.
			QAccessible::State changed = QtState(old.states ^ now.states);
			QAccessibleStateChangeEvent event(item, changed);
			Announce(event);
		}
		// Sent only for a row that became selected. One that lost its selection is covered by the
		// state change above.
		if (selectedChanged && (now.states & kAccessibleSelected)) {
			QAccessibleEvent event(item, QAccessible::SelectionAdd);
			Announce(event);
		}
	}
	// Interfaces of rows that are gone.
	for (auto made = accessibles.made.lower_bound({after.key, static_cast<int32_t>(after.items.size())});
			made != accessibles.made.end() && made->first.first == after.key;) {
		// Announced before the deletion, as the event refers to an interface that must still
		// exist. The loop starts at the first position past the new end and stops at the next
		// node's key.
		if (QAccessibleInterface* gone = QAccessible::accessibleInterface(made->second)) {
			QAccessibleEvent event(gone, QAccessible::ObjectDestroyed);
			Announce(event);
		}
		QAccessible::deleteAccessibleInterface(made->second);
		made = accessibles.made.erase(made);
	}
	if (before.items.size() != after.items.size()) {
		// One event on the list stands for all rows added or removed, instead of one for each.
		if (QAccessibleInterface* list = Interface(window, after.key, -1)) {
			QAccessibleEvent event(list, QAccessible::ObjectReorder);
			Announce(event);
		}
	}
}

void AnnounceNode(display_window_id window, const display_accessible_node& before,
	const display_accessible_node& after, WindowAccessibles& accessibles)
{
	// Unlike a row, a node that was in the earlier tree gets its interface here whether or not
	// anyone asked for it. Trees have few nodes compared with rows, so this stays cheap.
	QAccessibleInterface* node = Interface(window, after.key, -1);
	if (node == nullptr)
		return;
	if (before.name != after.name) {
		QAccessibleEvent event(node, QAccessible::NameChanged);
		Announce(event);
	}
	if (before.description != after.description) {
		QAccessibleEvent event(node, QAccessible::DescriptionChanged);
		Announce(event);
	}
	if (before.states != after.states) {
		QAccessibleStateChangeEvent event(node, QtState(before.states ^ after.states));
		Announce(event);
	}
	if (after.hasText && before.text != after.text) {
		QString old = Text(before.text);
		QString now = Text(after.text);
		// Finds the changed middle by cutting off what both texts share at the front and at the
		// back. From "cat" to "cart" the prefix is 2 and the suffix 1, so the event says that "r"
		// was inserted at 2 and nothing removed.
		int prefix = 0;
		while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix])
			prefix++;
		int suffix = 0;
		// The suffix may not reach into the prefix. From "aa" to "a" the prefix is 1 and nothing
		// is left of the new text, so the suffix stays 0 and one "a" is removed at 1.
		while (suffix < old.size() - prefix && suffix < now.size() - prefix
			&& old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
			suffix++;
		}
		QAccessibleTextUpdateEvent event(node, prefix, old.mid(prefix, old.size() - prefix - suffix),
			now.mid(prefix, now.size() - prefix - suffix));
		Announce(event);
	}
	// Comes after the text event, so that the position refers to a text the reader has already
	// been told about.
	if (after.hasText && before.caret != after.caret) {
		QAccessibleTextCursorEvent event(node, Utf16Offset(after.text, after.caret));
		Announce(event);
	}
	if (after.hasText && (before.selectionStart != after.selectionStart
			|| before.selectionEnd != after.selectionEnd)) {
		QAccessibleTextSelectionEvent event(node, Utf16Offset(after.text, after.selectionStart),
			Utf16Offset(after.text, after.selectionEnd));
		Announce(event);
	}
	if (after.hasValue && before.value != after.value) {
		QAccessibleValueChangeEvent event(node, after.value);
		Announce(event);
	}
	AnnounceItems(window, before, after, accessibles);
}

// GUI thread: takes the window's latest tree and tells what changed.
void TakeTree(display_window_id window)
{
	std::shared_ptr<const display_accessible_tree> tree;
	{
		std::lock_guard<std::mutex> locker(sPendingLock);
		auto found = sPending.find(window);
		if (found == sPending.end())
			return;
		// Taken out together with its entry in one locked step: a tree handed over from now on
		// finds no entry and posts a new TakeTree().
		tree = std::move(found->second);
		sPending.erase(found);
	}
	ServerWindow* serverWindow = Server::Get().Window(window);
	// The window may have closed between the post and this call; its tree is then simply dropped.
	if (serverWindow == nullptr || !tree)
		return;
	bool first = sWindows.count(window) == 0;
	WindowAccessibles& accessibles = sWindows[window];
	if (first) {
		// Connected once per window, with its first tree. The id is captured and not the pointer,
		// which is no longer usable as a window when the signal comes.
		QObject::connect(serverWindow, &QObject::destroyed, [window] {
			WindowGoneForAccessibility(window);
		});
	}
	// Kept until the end of the function: the map of earlier nodes below points into it, and the
	// announcements compare against it.
	std::shared_ptr<const display_accessible_tree> old = std::move(accessibles.tree);
	accessibles.tree = tree;
	accessibles.index.clear();
	accessibles.children.clear();
	// Makes sure the window has a list of top nodes even when the tree is empty.
	accessibles.children[0];
	for (size_t i = 0; i < tree->nodes.size(); i++) {
		accessibles.index[tree->nodes[i].key] = i;
		// Positions are added in tree order, so siblings keep it. Nodes 5 (parent 0), 7 and 8
		// (both parent 5) give children[0] = {0} and children[5] = {1, 2}.
		accessibles.children[tree->nodes[i].parent].push_back(i);
	}

	// Interfaces of nodes that are gone.
	for (auto made = accessibles.made.begin(); made != accessibles.made.end();) {
		// The rows of a node are stored under its key as well, so they go together with it.
		if (accessibles.index.count(made->first.first) != 0) {
			++made;
			continue;
		}
		QAccessible::deleteAccessibleInterface(made->second);
		made = accessibles.made.erase(made);
	}

	QAccessibleInterface* root = WindowRoot(window);
	// Set when a node is new, has another parent, or the count differs. A node that vanished shows
	// up too: either the count changes or a new key has taken its place.
	bool reordered = false;
	std::map<uint64_t, const display_accessible_node*> before;
	if (old) {
		for (const display_accessible_node& node : old->nodes)
			before[node.key] = &node;
		reordered = old->nodes.size() != tree->nodes.size();
	}
	for (const display_accessible_node& node : tree->nodes) {
		auto found = before.find(node.key);
		if (found == before.end()) {
			reordered = true;
			continue;
		}
		if (found->second->parent != node.parent)
			reordered = true;
		AnnounceNode(window, *found->second, node, accessibles);
	}
	// The first tree announces no new name or order, as there is nothing to compare with. Its
	// focus is announced all the same, below.
	if (old && root != nullptr) {
		if (old->name != tree->name) {
			QAccessibleEvent event(root, QAccessible::NameChanged);
			Announce(event);
		}
		if (reordered) {
			QAccessibleEvent event(root, QAccessible::ObjectReorder);
			Announce(event);
		}
	}
	// Left for last, so a reader hears of changed names and states before it is sent to the
	// focused node or row.
	bool focusMoved = !old || old->focus != tree->focus || old->focusItem != tree->focusItem;
	// An open menu takes the keyboard without becoming the active window.
	bool focusHere = serverWindow->isActive()
		|| (serverWindow->IsPopup() && serverWindow->isVisible());
	if (focusMoved && tree->focus != 0 && focusHere) {
		if (QAccessibleInterface* focus = Interface(window, tree->focus, tree->focusItem)) {
			QAccessibleEvent event(focus, QAccessible::Focus);
			Announce(event);
		}
	}
}

// Announces the focus of a window's tree, if it has one.
void AnnounceFocus(display_window_id window)
{
	WindowAccessibles* accessibles = Accessibles(window);
	if (accessibles == nullptr || !accessibles->tree || accessibles->tree->focus == 0)
		return;
	if (QAccessibleInterface* focus = Interface(window, accessibles->tree->focus,
			accessibles->tree->focusItem)) {
		QAccessibleEvent event(focus, QAccessible::Focus);
		Announce(event);
	}
}

bool Listening()
{
	return sRecording || QAccessible::isActive();
}

}  // namespace

namespace display_private {

void PopupShownForAccessibility(display_window_id window)
{
	// Tells the reader first that the menu exists, then that it is shown, and then where its focus
	// is, so that the focus never refers to an object it has not heard of.
	QAccessibleInterface* root = WindowRoot(window);
	if (!Listening() || root == nullptr)
		return;
	{
		QAccessibleEvent event(root, QAccessible::ObjectCreated);
		Announce(event);
	}
	{
		QAccessibleEvent event(root, QAccessible::ObjectShow);
		Announce(event);
	}
	// (A tree that comes later announces its focus itself.)
	AnnounceFocus(window);
}

void PopupHiddenForAccessibility(display_window_id window)
{
	QAccessibleInterface* root = WindowRoot(window);
	if (!Listening() || root == nullptr)
		return;
	{
		QAccessibleEvent event(root, QAccessible::ObjectHide);
		Announce(event);
	}
	// The keyboard goes back to the menu below, or to the active window.
	Server& server = Server::Get();
	// The grab may still name the window being hidden, hence the comparison of ids. Otherwise the
	// focus would be announced in the menu that just closed.
	ServerWindow* below = server.grabbingPopup;
	if (below != nullptr && below->Id() != window && below->isVisible())
		AnnounceFocus(below->Id());
	else if (server.activeWindow != nullptr && server.activeWindow->Id() != window)
		AnnounceFocus(server.activeWindow->Id());
}

QAccessibleInterface* ServerWindow::accessibleRoot() const
{
	// Qt's query takes a pointer that is not const, while this function overrides a const one of
	// QWindow; hence the cast.
	return QAccessible::queryAccessibleInterface(const_cast<ServerWindow*>(this));
}

void InstallAccessibility()
{
	static ActivationObserver* sObserver = new ActivationObserver;   // lives with Qt
	QAccessible::installFactory(Factory);
	QAccessible::installActivationObserver(sObserver);
	// Accessibility may have been switched on before the observer was there to hear of it, so the
	// present state is read once.
	sAccessibilityActive = QAccessible::isActive();
}

void WindowGoneForAccessibility(display_window_id window)
{
	auto found = sWindows.find(window);
	if (found == sWindows.end())
		return;
	// Frees the interfaces through their ids while the map still holds them; after the erase they
	// could no longer be found.
	for (auto& made : found->second.made)
		QAccessible::deleteAccessibleInterface(made.second);
	sWindows.erase(found);
	std::lock_guard<std::mutex> locker(sPendingLock);
	// A TakeTree() still posted for this window then finds no entry and returns.
	sPending.erase(window);
}

void SetAccessibilityActiveForTesting(bool active)
{
	QAccessible::setActive(active);
	// The offscreen platform has no bridge to tell the observer.
	bool was = sAccessibilityActive.exchange(active);
	if (active && !was)
		ActivationObserver::AskEveryWindow();
}

}  // namespace display_private

void DisplayServer::SetAccessibleTree(display_window_id window,
	std::shared_ptr<const display_accessible_tree> tree)
{
	bool posted;
	{
		std::lock_guard<std::mutex> locker(sPendingLock);
		// Read before the new tree is stored, as storing it creates the entry. Three trees handed
		// over before the GUI thread runs lead to one TakeTree(), which sees the third.
		posted = sPending.count(window) != 0;
		sPending[window] = std::move(tree);
	}
	// Posted after the lock is released, since TakeTree() takes the same one.
	if (!posted)
		Server::Get().Post([window] { TakeTree(window); });
}

bool DisplayServer::AccessibilityActive()
{
	return sAccessibilityActive.load();
}

namespace {

const char* RoleName(QAccessible::Role role)
{
	switch (role) {
		case QAccessible::Application: return "application";
		case QAccessible::Window: return "window";
		case QAccessible::AlertMessage: return "alert";
		case QAccessible::MenuBar: return "menu-bar";
		case QAccessible::PopupMenu: return "menu";
		case QAccessible::MenuItem: return "menu-item";
		case QAccessible::PushButton: return "push-button";
		case QAccessible::CheckBox: return "check-box";
		case QAccessible::RadioButton: return "radio-button";
		case QAccessible::EditableText: return "text";
		case QAccessible::List: return "list";
		case QAccessible::ListItem: return "list-item";
		case QAccessible::ScrollBar: return "scroll-bar";
		case QAccessible::StaticText: return "label";
		case QAccessible::Grouping: return "group";
		case QAccessible::ComboBox: return "combo-box";
		case QAccessible::Graphic: return "image";
		default: return "pane";
	}
}

// Names only some of the states, separated by spaces, such as "focused checked". Being focusable,
// selectable or checkable is left out, so a change in just those is recorded with empty brackets.
std::string StateNames(const QAccessible::State& state)
{
	std::string names;
	auto add = [&names](bool on, const char* name) {
		if (!on)
			return;
		if (!names.empty())
			names += ' ';
		names += name;
	};
	add(state.focused, "focused");
	add(state.selected, "selected");
	add(state.checked, "checked");
	add(state.disabled, "disabled");
	add(state.defaultButton, "default");
	add(state.editable, "editable");
	add(state.readOnly, "read-only");
	add(state.multiLine, "multi-line");
	add(state.hasPopup, "has-popup");
	add(state.passwordEdit, "password");
	return names;
}

void Describe(QAccessibleInterface* interface, int depth, int items, std::string* into)
{
	// One line per interface, parents before children, indented by two spaces for each level.
	into->append(static_cast<size_t>(depth) * 2, ' ');
	*into += RoleName(interface->role());
	*into += " '" + interface->text(QAccessible::Name).toStdString() + "'";
	*into += " [" + StateNames(interface->state()) + "]";
	QString description = interface->text(QAccessible::Description);
	if (!description.isEmpty())
		*into += " description='" + description.toStdString() + "'";
	if (QAccessibleTextInterface* text = interface->textInterface()) {
		*into += " text='" + text->text(0, text->characterCount()).toStdString() + "'";
		*into += " caret=" + std::to_string(text->cursorPosition());
	}
	if (QAccessibleValueInterface* value = interface->valueInterface()) {
		*into += " value=" + value->currentValue().toString().toStdString() + " of "
			+ value->minimumValue().toString().toStdString() + ".."
			+ value->maximumValue().toString().toStdString();
	}
	if (QAccessibleActionInterface* actions = interface->actionInterface()) {
		QStringList names = actions->actionNames();
		if (!names.isEmpty())
			*into += " actions=" + names.join(QLatin1Char(',')).toStdString();
	}
	// The full count is written even when the rows below are cut short.
	int count = interface->childCount();
	*into += " children=" + std::to_string(count) + "\n";
	for (int i = 0; i < count; i++) {
		QAccessibleInterface* child = interface->child(i);
		if (child == nullptr)
			continue;
		// Rows come after child nodes, so the loop can end at the first one over the limit. For a
		// plain list with a limit of 2, rows 0 and 1 are written, and row 2 is fetched only to see
		// its role.
		if (child->role() == QAccessible::ListItem && i >= items)
			break;
		Describe(child, depth + 1, items, into);
	}
}

QAccessibleInterface* FindNamed(QAccessibleInterface* interface, const QString& name)
{
	// The interface itself is tested first, then its children in order and in depth, so among
	// equal names the first in tree order is found.
	if (interface->text(QAccessible::Name) == name)
		return interface;
	for (int i = 0; i < interface->childCount(); i++) {
		QAccessibleInterface* child = interface->child(i);
		if (child == nullptr)
			continue;
		if (QAccessibleInterface* found = FindNamed(child, name))
			return found;
	}
	return nullptr;
}

std::mutex sRecordLock;
std::vector<std::string> sRecorded;

const char* EventName(QAccessible::Event type)
{
	switch (type) {
		case QAccessible::Focus: return "focus";
		case QAccessible::NameChanged: return "name";
		case QAccessible::DescriptionChanged: return "description";
		case QAccessible::StateChanged: return "state";
		case QAccessible::TextUpdated: return "text";
		case QAccessible::TextCaretMoved: return "caret";
		case QAccessible::TextSelectionChanged: return "text-selection";
		case QAccessible::ValueChanged: return "value";
		case QAccessible::SelectionAdd: return "selection";
		case QAccessible::ObjectReorder: return "reorder";
		case QAccessible::ObjectDestroyed: return "destroyed";
		case QAccessible::ObjectCreated: return "created";
		case QAccessible::ObjectShow: return "shown";
		case QAccessible::ObjectHide: return "hidden";
		default: return "other";
	}
}

// Stands in for the bridge: what would go to the screen reader, as text.
void RecordEvent(QAccessibleEvent* event)
{
	QAccessibleInterface* interface = event->accessibleInterface();
	std::string line = EventName(event->type());
	line += " '" + (interface != nullptr ? interface->text(QAccessible::Name).toStdString()
		: std::string()) + "'";
	if (event->type() == QAccessible::StateChanged) {
		auto* change = static_cast<QAccessibleStateChangeEvent*>(event);
		// These are the states that changed and not the ones now set: "[selected]" is written both
		// when a row gains and when it loses its selection.
		line += " [" + StateNames(change->changedStates()) + "]";
	}
	if (event->type() == QAccessible::TextUpdated) {
		auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
		line += " removed='" + update->textRemoved().toStdString() + "' inserted='"
			+ update->textInserted().toStdString() + "'";
	}
	std::lock_guard<std::mutex> locker(sRecordLock);
	sRecorded.push_back(line);
}

}  // namespace

namespace display_private {

void RecordAccessibleEvents(bool record)
{
	// Starting and stopping both clear the record, so the events must be taken before recording is
	// turned off.
	sRecording = record;
	std::lock_guard<std::mutex> locker(sRecordLock);
	sRecorded.clear();
}

std::vector<std::string> TakeAccessibleEvents()
{
	std::lock_guard<std::mutex> locker(sRecordLock);
	std::vector<std::string> taken;
	// The swap empties the record in the same locked step, so each event is handed out once.
	taken.swap(sRecorded);
	return taken;
}

std::string DescribeAccessibleTree(display_window_id window, int items)
{
	std::string text;
	// Window 0 stands for the whole application with its windows.
	QAccessibleInterface* root = window != 0 ? WindowRoot(window)
		: QAccessible::queryAccessibleInterface(QCoreApplication::instance());
	if (root != nullptr)
		Describe(root, 0, items, &text);
	WindowAccessibles* accessibles = Accessibles(window);
	// Counted after the description, which makes interfaces itself as it walks the tree; they are
	// included in the number.
	text += "interfaces=" + std::to_string(accessibles != nullptr ? accessibles->made.size() : 0)
		+ "\n";
	return text;
}

bool DoAccessibleAction(display_window_id window, const std::string& name,
	const std::string& action)
{
	QAccessibleInterface* root = WindowRoot(window);
	QAccessibleInterface* found = root != nullptr
		? FindNamed(root, QString::fromStdString(name)) : nullptr;
	if (found == nullptr)
		return false;
	const std::string kInsert = "insert:";
	// "insert:hi" inserts "hi" at the caret. Anything without that prefix is taken as the name of
	// an action.
	if (action.compare(0, kInsert.size(), kInsert) == 0) {
		QAccessibleEditableTextInterface* editable = found->editableTextInterface();
		QAccessibleTextInterface* text = found->textInterface();
		if (editable == nullptr || text == nullptr)
			return false;
		editable->insertText(text->cursorPosition(),
			QString::fromStdString(action.substr(kInsert.size())));
		return true;
	}
	QAccessibleActionInterface* actions = found->actionInterface();
	QString wanted = QString::fromStdString(action);
	// Checked here because doAction() returns nothing. True means that the request was sent, not
	// that the window has already carried it out.
	if (actions == nullptr || !actions->actionNames().contains(wanted))
		return false;
	actions->doAction(wanted);
	return true;
}

}  // namespace display_private
