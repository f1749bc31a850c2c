#pragma once

// The gallery's second window: text views, text controls, list views and
// menus (a menu bar, a menu field, a pop-up menu). Invoked items and
// controls are named on standard output and in the window's status line.

class BWindow;

// Makes the window (not yet shown); it quits the application when closed
// only if `quitsApplication`.
BWindow* NewTextListGalleryWindow(bool quitsApplication);
