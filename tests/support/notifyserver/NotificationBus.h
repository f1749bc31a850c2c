#pragma once

// NotificationBus: a private session bus (dbus-daemon, started here) for
// the test process, and our own notification daemon on it
// (notification_server, NOTIFICATION_SERVER names it). Qt keeps the first
// session bus a process connects to for the rest of its life, so each test
// that uses one runs in a process of its own (gtest_discover_tests) and
// starts the bus before anything of Qt does: Start() names it in
// DBUS_SESSION_BUS_ADDRESS.

#include "tests/platform/deskbar/TrayProcess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// One Notify as the daemon reports it.
struct Notified {
	unsigned id = 0;
	unsigned replaces = 0;
	std::string app;
	std::string summary;
	std::string body;
	std::string actions;
	std::string hints;

	// "notify ID REPLACES APP|SUMMARY|BODY|ACTIONS|HINTS"
	static bool Parse(const std::string& line, Notified* notified)
	{
		const size_t start = line.find("notify ");
		if (start == std::string::npos)
			return false;
		std::istringstream words(line.substr(start + 7));
		if (!(words >> notified->id >> notified->replaces))
			return false;
		words.get();
		std::string rest;
		std::getline(words, rest);
		std::vector<std::string> fields;
		size_t from = 0;
		for (int i = 0; i < 4; i++) {
			size_t bar = rest.find('|', from);
			if (bar == std::string::npos)
				return false;
			fields.push_back(rest.substr(from, bar - from));
			from = bar + 1;
		}
		fields.push_back(rest.substr(from));
		notified->app = fields[0];
		notified->summary = fields[1];
		notified->body = fields[2];
		notified->actions = fields[3];
		notified->hints = fields[4];
		return true;
	}
};

class NotificationBus {
public:
	~NotificationBus()
	{
		fDaemon.reset();
		fBus.reset();
		if (!fFolder.empty()) {
			std::error_code ignored;
			std::filesystem::remove_all(fFolder, ignored);
		}
	}

	bool Start()
	{
		// A session bus that starts no service of its own: a notification
		// daemon installed on the machine (dunst, say, whose service file
		// the standard session bus would activate) must not stand in for
		// ours, or for none.
		char folder[] = "/tmp/owltalk-bus-XXXXXX";
		if (mkdtemp(folder) == nullptr)
			return false;
		fFolder = folder;
		const std::string config = fFolder + "/session.conf";
		FILE* file = std::fopen(config.c_str(), "w");
		if (file == nullptr)
			return false;
		std::fprintf(file, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
			"Configuration 1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
			"busconfig.dtd\">\n"
			"<busconfig><type>session</type><listen>unix:dir=%s</listen>"
			"<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
			"eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
			"</busconfig>\n", fFolder.c_str());
		std::fclose(file);
		fBus = std::make_unique<TrayProcess>();
		if (!fBus->Start({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork",
				"--print-address"}))
			return false;
		std::string address;
		if (!fBus->WaitFor("unix:", &address))
			return false;
		setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
		return true;
	}

	// The daemon, with its options ("--capabilities", "--stall").
	bool StartDaemon(const std::vector<std::string>& options = {})
	{
		fDaemon = std::make_unique<TrayProcess>();
		std::vector<std::string> arguments{NOTIFICATION_SERVER};
		arguments.insert(arguments.end(), options.begin(), options.end());
		return fDaemon->Start(arguments) && fDaemon->WaitFor("serving");
	}

	void StopDaemon() { fDaemon.reset(); }

	TrayProcess& Daemon() { return *fDaemon; }

	// The next Notify the daemon reports.
	bool WaitForNotify(Notified* notified, double seconds = 15)
	{
		std::string line;
		return fDaemon->WaitFor("notify ", &line, seconds) && Notified::Parse(line, notified);
	}

	std::string Log() const { return fDaemon != nullptr ? fDaemon->Log() : std::string(); }

private:
	std::string fFolder;
	std::unique_ptr<TrayProcess> fBus;
	std::unique_ptr<TrayProcess> fDaemon;
};
