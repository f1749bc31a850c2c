// The contact list store's messages reach the user as real alerts: an
// information alert with the store's title, text and one "OK" button that
// blocks the caller until it is chosen.

#include "app/UserAlerts.h"
#include "model/Userlist.h"

#include <Alert.h>
#include <Application.h>
#include <Button.h>
#include <OS.h>
#include <DisplayTesting.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The first alert the application knows of, waiting at most `timeout`.
BAlert* WaitForAlert(bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	while (system_time() < deadline) {
		for (int32 i = 0; i < be_app->CountWindows(); i++) {
			if (BAlert* alert = dynamic_cast<BAlert*>(be_app->WindowAt(i)))
				return alert;
		}
		snooze(5000);
	}
	return nullptr;
}

// Whether the display window is gone within `timeout` (the alert deletes
// itself once it has answered; the process must not end before that).
bool WaitUntilGone(display_window_id window, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	while (system_time() < deadline) {
		display_window_info info = {};
		if (DisplayTesting::GetWindowInfo(window, &info) != kDisplayOK || !info.exists)
			return true;
		snooze(2000);
	}
	return false;
}

TEST(UserAlertsTest, Export_WithoutASessionSaysSoAndWaitsForOk)
{
	BApplication application("application/x-vnd.OwlTalk-alert-test");
	InstallUserAlerts();

	std::atomic<bool> returned{false};
	std::thread caller([&returned] {
		Userlist userlist;
		userlist.Export(nullptr, nullptr);
		returned = true;
	});

	BAlert* alert = WaitForAlert(10000000);
	ASSERT_NE(alert, nullptr);
	ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
	EXPECT_STREQ(alert->Title(), "Export");
	EXPECT_EQ(std::string(alert->Text()),
		std::string("The contact list could not be sent to the server: ") + strerror(EFAULT));
	ASSERT_EQ(alert->CountButtons(), 1);
	EXPECT_STREQ(alert->ButtonAt(0)->Label(), "OK");
	EXPECT_FALSE(returned.load());   // the caller waits for the user
	display_window_id window = alert->DisplayWindow();

	ASSERT_EQ(WindowTesting::TypeKey(alert, "\n"), B_OK);
	caller.join();
	EXPECT_TRUE(returned.load());
	EXPECT_TRUE(WaitUntilGone(window, 10000000));
	EXPECT_EQ(WindowTesting::SyncDisplay(), B_OK);
}

}  // namespace
