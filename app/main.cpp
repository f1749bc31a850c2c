// The entry point: make the application, run it until it quits, delete it.

#include "app/OwlTalk.h"

int main()
{
	OwlTalk* application = new OwlTalk();
	application->Run();
	delete application;
	return 0;
}
