/*
 * Stands in for a real window system: it reports one fixed screen, grants focus at once through
 * the server, and sounds the terminal bell on stderr.
 */
#include "LiteServerMemory.h"

#include "LiteWindow.h"

#include <cstdio>

namespace litedisplay {

std::vector<display_screen>
MemoryWindowSystem::Screens()
{
	display_screen screen = {};
	// At scale 2 this is 400 x 300 logical units.
	screen.width = 800 / fScale;
	screen.height = 600 / fScale;
	screen.availableWidth = screen.width;
	screen.availableHeight = screen.height;
	screen.scale = fScale;
	screen.depth = 32;
	screen.refreshRate = 60;
	return {screen};
}


void
MemoryWindowSystem::Activate(Window* window)
{
	// Nobody else is there to refuse it.
	Server::Get().FocusChanged(window);
}


void
MemoryWindowSystem::Beep()
{
	std::fputs("\a", stderr);
}

}	// namespace litedisplay
