#pragma once

// The world a tray test runs in: a runtime folder and a data folder of its
// own (so its sockets and install records meet nobody else's), the tray
// host recorded there for the roster, and optionally a private session bus
// (dbus-daemon, started here) with our own status watcher on it.

#include <DeskbarProtocol.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TrayProcess.h"

class TrayFixture : public ::testing::Test {
public:
	static std::string BinaryDir()
	{
		const char* binary = std::getenv("OWLTALK_BINARY_DIR");
		return binary != nullptr ? binary : ".";
	}

protected:
	void SetUp() override
	{
		// A child that died is reported by its output, not by a signal.
		signal(SIGPIPE, SIG_IGN);
		char pattern[] = "/tmp/owltalk-tray-test-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fRoot = pattern;
		chmod(fRoot.c_str(), 0700);
		setenv("XDG_RUNTIME_DIR", fRoot.c_str(), 1);
		setenv("XDG_DATA_HOME", (fRoot + "/data").c_str(), 1);
		setenv("XDG_DATA_DIRS", (fRoot + "/no-system-data").c_str(), 1);
		ASSERT_EQ(be_roster->RegisterApp(BPrivate::kDeskbarSignature, HostPath().c_str()),
			B_OK);
		// No session bus unless a test starts one: a host that looks for
		// the desktop's tray finds none.
		setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/owltalk-no-bus", 1);
	}

	void TearDown() override
	{
		// The host outlives the application by a few seconds; it goes with
		// the test.
		team_id host = be_roster->TeamFor(BPrivate::kDeskbarSignature);
		if (host > 0)
			kill(host, SIGKILL);
		team_id application = be_roster->TeamFor("application/x-vnd.OwlTalk");
		if (application > 0)
			kill(application, SIGKILL);
		fWatcher.reset();
		fBus.reset();
		std::error_code ignored;
		std::filesystem::remove_all(fRoot, ignored);
		unsetenv("DBUS_SESSION_BUS_ADDRESS");
	}

	static std::string HostPath() { return BinaryDir() + "/platform/deskbar/owltalk-tray"; }

	// A private session bus and the watcher on it; later children use it.
	void StartBusAndWatcher()
	{
		StartBus();
		StartWatcher();
	}

	void StartBus()
	{
		fBus = std::make_unique<TrayProcess>();
		ASSERT_TRUE(fBus->Start({"/usr/bin/dbus-daemon", "--session", "--nofork",
			"--print-address"}));
		std::string address;
		ASSERT_TRUE(fBus->WaitFor("unix:", &address)) << fBus->Log();
		setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
	}

	void StartWatcher()
	{
		fWatcher = std::make_unique<TrayProcess>();
		ASSERT_TRUE(fWatcher->Start({STATUS_WATCHER}));
		ASSERT_TRUE(fWatcher->WaitFor("watching")) << fWatcher->Log();
	}

	// The test application, started and ready.
	void StartApplication(TrayProcess* application, const std::string& program = TRAY_TEST_APP)
	{
		ASSERT_TRUE(application->Start({program}));
		ASSERT_TRUE(application->WaitFor("ready")) << application->Log();
	}

	std::string fRoot;
	std::unique_ptr<TrayProcess> fBus;
	std::unique_ptr<TrayProcess> fWatcher;
};

// An icon as the watcher reports it: ARGB pixels.
struct ReportedIcon {
	int width = 0;
	int height = 0;
	int doubleWidth = 0;
	int doubleHeight = 0;
	std::vector<uint32_t> pixels;

	static bool Parse(const std::string& line, ReportedIcon* icon)
	{
		std::istringstream words(line);
		std::string tag;
		std::string hex;
		words >> tag >> icon->width >> icon->height >> hex >> icon->doubleWidth
			>> icon->doubleHeight;
		if (tag != "icon" || hex.size() != size_t(icon->width) * icon->height * 8)
			return false;
		icon->pixels.clear();
		for (size_t i = 0; i < hex.size(); i += 8)
			icon->pixels.push_back(static_cast<uint32_t>(std::stoul(hex.substr(i, 8), nullptr, 16)));
		return true;
	}
};
