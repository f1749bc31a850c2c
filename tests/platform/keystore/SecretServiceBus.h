#pragma once

// SecretServiceBus: a private session bus for one test, with a real Secret
// Service on it when asked: gnome-keyring-daemon (its secrets component
// only) with a login keyring made in a temporary home and unlocked from
// its standard input. DBUS_SESSION_BUS_ADDRESS points at the bus while the
// object lives (restored afterwards).
//
// The bus has no activatable services: nothing starts by itself on it,
// not another keyring and not gnome-keyring's prompter either. A prompt the
// keyring makes (to unlock itself) therefore ends dismissed at once, as
// when the user refuses it. What is in the keyring is read back with
// secret-tool, independently of the code under test.

#include "tests/platform/deskbar/TrayProcess.h"
#include "tests/platform/storage/TemporaryFolder.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class SecretServiceBus {
public:
	static constexpr const char* kKeyringPassword = "test keyring";
	static constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";

	SecretServiceBus()
	{
		if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS"))
			fOldAddress = old;
	}

	~SecretServiceBus()
	{
		Freeze(false);
		fKeyring.reset();
		fBus.reset();
		if (fOldAddress)
			setenv("DBUS_SESSION_BUS_ADDRESS", fOldAddress->c_str(), 1);
		else
			unsetenv("DBUS_SESSION_BUS_ADDRESS");
	}

	// The bus alone: a desktop without a Secret Service.
	bool StartBus()
	{
		std::string config = fHome / "bus.conf";
		std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus "
			"Configuration 1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
			"busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:dir=" << fHome.Path()
			<< "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
			"<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
			"<allow own=\"*\"/></policy></busconfig>\n";
		fBus = std::make_unique<TrayProcess>();
		if (!fBus->Start({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork",
				"--print-address"}, _ChildEnvironment()))
			return false;
		std::string address;
		if (!fBus->WaitFor("unix:", &address))
			return false;
		setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
		return true;
	}

	// The bus and gnome-keyring on it, its login keyring (the default one)
	// made and unlocked.
	bool Start()
	{
		if (!StartBus())
			return false;
		mkdir((fHome / "data").c_str(), 0700);
		fKeyring = std::make_unique<TrayProcess>();
		if (!fKeyring->Start({"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock",
				"--components=secrets"}, _ChildEnvironment()))
			return false;
		// --unlock reads the keyring's password up to the end of its input.
		if (!fKeyring->Send(kKeyringPassword))
			return false;
		fKeyring->CloseInput();
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
		while (Run({"/usr/bin/gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
				"--object-path", "/org/freedesktop/secrets", "--method",
				"org.freedesktop.Secret.Service.ReadAlias", "default"}).find(kLoginCollection)
				== std::string::npos) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return true;
	}

	// Locks the login keyring (the service's Lock method, as a screen lock
	// does).
	bool Lock()
	{
		int status = -1;
		std::string reply = Run({"/usr/bin/gdbus", "call", "--session", "--dest",
			"org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets", "--method",
			"org.freedesktop.Secret.Service.Lock", std::string("['") + kLoginCollection + "']"},
			&status);
		return status == 0 && reply.find(kLoginCollection) != std::string::npos;
	}

	// Stops (or resumes) the keyring's process: it keeps its name on the
	// bus and answers nothing, as a service that hangs.
	void Freeze(bool frozen)
	{
		if (fKeyring != nullptr)
			fKeyring->Kill(frozen ? SIGSTOP : SIGCONT);
	}

	// The password of OwlTalk's item for `profile`, or nothing.
	std::optional<std::string> Lookup(const std::string& profile)
	{
		int status = -1;
		std::string text = Run({"/usr/bin/secret-tool", "lookup", "application", "owltalk",
			"profile", profile}, &status);
		if (status != 0)
			return std::nullopt;
		if (!text.empty() && text.back() == '\n')
			text.pop_back();
		return text;
	}

	// secret-tool's description of every OwlTalk item for `profile`
	// (label, attributes), locked ones too.
	std::string Search(const std::string& profile)
	{
		return Run({"/usr/bin/secret-tool", "search", "--all", "application", "owltalk",
			"profile", profile});
	}

	// Stores an item as another program (or an earlier OwlTalk) would.
	bool Store(const std::string& profile, const std::string& number,
		const std::string& password)
	{
		TrayProcess tool;
		if (!tool.Start({"/usr/bin/secret-tool", "store", "--label=OwlTalk: " + profile,
				"application", "owltalk", "profile", profile, "number", number}))
			return false;
		tool.Write(password);
		tool.CloseInput();
		return tool.Wait() == 0;
	}

	std::string KeyringLog() const { return fKeyring != nullptr ? fKeyring->Log() : ""; }

	// Runs a tool to its end: its output (standard error too), and its exit
	// status in `status`.
	static std::string Run(const std::vector<std::string>& arguments, int* status = nullptr)
	{
		TrayProcess tool;
		if (!tool.Start(arguments)) {
			if (status != nullptr)
				*status = -1;
			return "";
		}
		tool.CloseInput();
		int result = tool.Wait(15);
		if (status != nullptr)
			*status = result;
		// What is still in the pipe, up to its end.
		tool.WaitFor("\x01", nullptr, 2);
		tool.Collect(0);
		return tool.Log();
	}

private:
	std::vector<std::string> _ChildEnvironment() const
	{
		// No display: nothing the keyring starts could show a window.
		return {"HOME=" + fHome.Path(), "XDG_DATA_HOME=" + (fHome / "data"),
			"XDG_CONFIG_HOME=" + (fHome / "config"), "XDG_RUNTIME_DIR=" + fHome.Path(),
			"DISPLAY=", "WAYLAND_DISPLAY="};
	}

	TemporaryFolder fHome;
	std::unique_ptr<TrayProcess> fBus;
	std::unique_ptr<TrayProcess> fKeyring;
	std::optional<std::string> fOldAddress;
};
