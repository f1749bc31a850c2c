#pragma once

// What assistive technology (a screen reader, through Qt's AT-SPI bridge)
// learns of a window, as plain data. A window thread describes its views
// as a display_accessible_tree and hands it over with
// DisplayServer::SetAccessibleTree whenever something in it changed; the
// display server answers the screen reader from the latest tree, announces
// what changed between two trees (focus, names, states, text, values), and
// passes what the screen reader asks for (press, set text, focus) back to
// the window as a display_accessible_action through its DisplayEventSink.
// So the server never reads a view and never waits for a window thread.
//
// Texts are UTF-8 and text offsets are byte offsets; coordinates are the
// window's (see DisplayDefs.h).

#include <DisplayDefs.h>

#include <cstdint>
#include <string>
#include <vector>

// Roles (what a node is).
enum display_accessible_role : uint32_t {
	kAccessibleNoRole = 0,    // not exposed; its children belong to its parent
	kAccessibleWindowRole,
	kAccessibleAlertRole,
	kAccessibleMenuBarRole,
	kAccessibleMenuRole,
	kAccessibleMenuItemRole,
	kAccessiblePushButtonRole,
	kAccessibleCheckBoxRole,
	kAccessibleRadioButtonRole,
	kAccessibleTextFieldRole,   // one line of editable text
	kAccessibleTextAreaRole,    // several lines
	kAccessibleListRole,
	kAccessibleListItemRole,
	kAccessibleScrollBarRole,
	kAccessibleLabelRole,
	kAccessibleGroupRole,
	kAccessibleComboBoxRole,    // a menu field
	kAccessibleImageRole,
	kAccessiblePaneRole,
};

// States (bits).
enum : uint32_t {
	kAccessibleFocusable = 0x0001,
	kAccessibleFocused = 0x0002,
	kAccessibleSelectable = 0x0004,
	kAccessibleSelected = 0x0008,
	kAccessibleCheckable = 0x0010,
	kAccessibleChecked = 0x0020,
	kAccessibleDisabled = 0x0040,
	kAccessibleDefault = 0x0080,     // the button Enter presses
	kAccessibleEditable = 0x0100,
	kAccessibleReadOnly = 0x0200,
	kAccessibleMultiLine = 0x0400,
	kAccessibleHasPopup = 0x0800,    // opens a menu
	kAccessibleInvisible = 0x1000,
	kAccessibleMultiSelectable = 0x2000,
	kAccessiblePassword = 0x4000,
};

// Actions a node offers (bits), and what an action asks for.
enum : uint32_t {
	kAccessiblePress = 0x0001,
	kAccessibleToggle = 0x0002,
	kAccessibleOpenMenu = 0x0004,
	kAccessibleSetFocus = 0x0008,
};

enum display_accessible_request : uint32_t {
	kAccessibleDoPress = 1,
	kAccessibleDoToggle,
	kAccessibleDoOpenMenu,
	kAccessibleDoFocus,
	kAccessibleDoSelect,          // a list item: select it
	kAccessibleDoReplaceText,     // replace [start, end) by text
	kAccessibleDoSetSelection,    // select [start, end) (start == end: the caret)
	kAccessibleDoSetValue,        // value
	// The screen reader came (or went): the window hands its tree over
	// now (and keeps it current from then on).
	kAccessibleDoRefresh,
};

// A child that is data rather than a node of its own: a row of a list, an
// item of a menu. A list of ten thousand rows is ten thousand of these, and
// the server makes an object for a row only when the screen reader asks
// for it.
struct display_accessible_item {
	uint32_t role = kAccessibleListItemRole;
	uint32_t states = 0;
	uint32_t actions = 0;
	std::string name;
	std::string description;
	display_rect frame = {0, 0, -1, -1};   // window coordinates; invalid: not shown
};

struct display_accessible_node {
	// Stable for the node's life, unique within the window, never 0.
	uint64_t key = 0;
	// The parent's key, 0 for a child of the window itself. Parents come
	// before their children in the tree's list.
	uint64_t parent = 0;
	uint32_t role = kAccessibleNoRole;
	uint32_t states = 0;
	uint32_t actions = 0;
	std::string name;
	std::string description;
	display_rect frame = {0, 0, -1, -1};

	// Text views and text fields.
	bool hasText = false;
	std::string text;
	int32_t caret = 0;
	int32_t selectionStart = 0;
	int32_t selectionEnd = 0;

	// Scroll bars.
	bool hasValue = false;
	double value = 0;
	double minimum = 0;
	double maximum = 0;
	double step = 1;

	std::vector<display_accessible_item> items;
};

struct display_accessible_tree {
	uint32_t role = kAccessibleWindowRole;   // or kAccessibleAlertRole
	std::string name;
	std::string description;
	std::vector<display_accessible_node> nodes;
	// What has the keyboard focus: a node's key (0: none) and, for a node
	// with items, the item's index (-1: the node itself).
	uint64_t focus = 0;
	int32_t focusItem = -1;
};

// What the screen reader asked a window to do.
struct display_accessible_action {
	uint32_t request = 0;
	uint64_t key = 0;
	int32_t item = -1;
	int32_t start = 0;
	int32_t end = 0;
	std::string text;
	double value = 0;
};
