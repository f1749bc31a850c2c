// lite_status_item_program: a program with one light status item, for the
// tests of what happens when a program ends with its item still up. It
// says "shown" or "hidden" as its sink hears them, and returns from main
// (leaving the item to the exit) when its standard input says "exit".

#include <DisplayStatusItem.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class PrintingSink : public DisplayStatusItemSink {
public:
	void StatusItemEvent(display_status_item_id, const display_status_item_event& event)
		override
	{
		if (event.type == kStatusItemShown)
			std::printf("shown\n");
		else if (event.type == kStatusItemHidden)
			std::printf("hidden\n");
		std::fflush(stdout);
	}
};

}	// namespace


int
main()
{
	display_status_item_id item = DisplayStatusItem::Create(1, "owltalk", -1,
		std::make_shared<PrintingSink>());
	std::printf("item %d\n", static_cast<int>(item));
	std::fflush(stdout);
	std::string input;
	char buffer[256];
	ssize_t count;
	while (input.find("exit\n") == std::string::npos
		&& (count = read(STDIN_FILENO, buffer, sizeof(buffer))) > 0)
		input.append(buffer, static_cast<size_t>(count));
	return 0;
}
