#pragma once

// Inside the display server: the accessibility glue's entry points (GUI
// thread unless said otherwise).

#include <DisplayDefs.h>

#include <string>
#include <vector>

namespace display_private {

// Installs the interface factory for the server's windows and watches
// whether a screen reader is listening. Once, after the application exists.
void InstallAccessibility();
// Forgets a window's tree and the interfaces made for it.
void WindowGoneForAccessibility(display_window_id window);
// A pop-up (an open menu) came on the screen or went: it is announced as a
// new child of the application, shown, with its highlighted item focused;
// when the last one goes, the focus of the window below is announced again.
void PopupShownForAccessibility(display_window_id window);
void PopupHiddenForAccessibility(display_window_id window);
// Tests on the offscreen platform (which has no AT-SPI bridge).
void SetAccessibilityActiveForTesting(bool active);
// Tests: the window's tree as Qt's interfaces answer it, one line a node
// ("role 'name' [states] ..."), two spaces of indent a level; lists show
// at most their first `items` items. Window 0: the application, with its
// windows and open pop-ups as its children.
std::string DescribeAccessibleTree(display_window_id window, int items);
// Tests: does `action` ("Press", "Toggle", "ShowMenu", "SetFocus", or
// "insert:TEXT" at the caret) on the first node named `name`.
// Tests: what would be announced to a screen reader is kept instead, one
// line an event ("focus 'Name:'", "state 'OK' [checked]", "text 'Name:'
// removed='' inserted='Ala'" ...); Take hands the lines over.
void RecordAccessibleEvents(bool record);
std::vector<std::string> TakeAccessibleEvents();
bool DoAccessibleAction(display_window_id window, const std::string& name,
	const std::string& action);

}  // namespace display_private
