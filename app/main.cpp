// The entry point: make the application, run it until it quits, delete it.

#include "app/OwlTalk.h"
#include "app/UserAlerts.h"

int main()
{
	InstallUserAlerts();
	OwlTalk* application = new OwlTalk();
	application->Run();
	delete application;
	return 0;
}
