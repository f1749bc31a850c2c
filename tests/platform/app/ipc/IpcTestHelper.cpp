// The other process of the ipc tests. It is told what to be on its command
// line, reports on standard output ("ready", then one line per event) and
// ends when its standard input closes, so it never outlives a crashed test.
//
//   listen <socket name>...   a bare LocalListener printing "frame <payload>"

#include <LocalListener.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class PrintingTarget : public BPrivate::LocalListener::Target {
public:
	status_t FrameReceived(const uint8* payload, size_t size, pid_t sender) override
	{
		std::string text(reinterpret_cast<const char*>(payload), size);
		printf("frame %s\n", text.c_str());
		fflush(stdout);
		return B_OK;
	}
};


void WaitForInputToClose()
{
	char buffer[256];
	while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
	}
}


int Listen(int count, char** socketNames)
{
	BPrivate::LocalListener listener;
	PrintingTarget target;
	status_t status = B_OK;
	for (int index = 0; index < count && status == B_OK; index++)
		status = listener.Bind(socketNames[index]);
	if (status == B_OK)
		status = listener.Start(&target);
	if (status != B_OK) {
		printf("failed %d\n", static_cast<int>(status));
		fflush(stdout);
		return 1;
	}
	printf("ready %d\n", static_cast<int>(getpid()));
	fflush(stdout);
	WaitForInputToClose();
	return 0;
}

} // namespace


int
main(int argc, char** argv)
{
	if (argc >= 3 && strcmp(argv[1], "listen") == 0)
		return Listen(argc - 2, argv + 2);
	fprintf(stderr, "usage: %s listen <socket name>\n", argv[0]);
	return 2;
}
