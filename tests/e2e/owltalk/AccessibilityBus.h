#pragma once

// A private D-Bus session bus with AT-SPI's registry on it (at-spi2-core's
// bus launcher), for a program started with Environment() to publish its
// accessible tree on, and the probe (atspi_probe.py, pyatspi) to read it
// from outside the program, as a screen reader does. Everything it starts
// is stopped, by its process id, when it goes.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace owltalk_e2e {

class AccessibilityBus {
public:
	// `folder`: the bus launcher's runtime folder (made here).
	explicit AccessibilityBus(const std::string& folder) : fFolder(folder) {}

	~AccessibilityBus()
	{
		if (fLauncher > 0) {
			// The launcher's own bus and the registry are in its group.
			kill(-fLauncher, SIGTERM);
			waitpid(fLauncher, nullptr, 0);
		}
		if (fDaemon > 0)
			kill(fDaemon, SIGTERM);
	}

	AccessibilityBus(const AccessibilityBus&) = delete;
	AccessibilityBus& operator=(const AccessibilityBus&) = delete;

	bool Start()
	{
		mkdir(fFolder.c_str(), 0700);
		// The daemon forks away and says where it listens and who it is.
		FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
		if (daemon == nullptr)
			return false;
		char line[512];
		if (fgets(line, sizeof(line), daemon) != nullptr)
			fAddress = Trimmed(line);
		if (fgets(line, sizeof(line), daemon) != nullptr)
			fDaemon = static_cast<pid_t>(std::atol(line));
		pclose(daemon);
		if (fAddress.empty() || fDaemon <= 0)
			return false;

		std::vector<std::string> environment = {
			"DBUS_SESSION_BUS_ADDRESS=" + fAddress,
			"XDG_RUNTIME_DIR=" + fFolder,
		};
		// No DISPLAY: the launcher would also name its bus in a property of
		// the X screen's root window, which outlives it, and the next test's
		// program would find a bus that is gone there before the session bus.
		for (const char* passed : {"PATH", "HOME"}) {
			if (const char* value = std::getenv(passed))
				environment.push_back(std::string(passed) + "=" + value);
		}
		std::vector<char*> envp;
		for (std::string& entry : environment)
			envp.push_back(entry.data());
		envp.push_back(nullptr);
		posix_spawnattr_t attributes;
		posix_spawnattr_init(&attributes);
		posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
		posix_spawnattr_setpgroup(&attributes, 0);
		char program[] = "/usr/libexec/at-spi-bus-launcher";
		char immediately[] = "--launch-immediately";
		char* argv[] = {program, immediately, nullptr};
		int spawned = posix_spawn(&fLauncher, program, nullptr, &attributes, argv, envp.data());
		posix_spawnattr_destroy(&attributes);
		if (spawned != 0) {
			fLauncher = -1;
			return false;
		}
		// The registry is on the bus once the probe can list applications.
		std::string output;
		return Probe({"gone", "(no such window)"}, &output) == 0;
	}

	const std::string& Address() const { return fAddress; }

	// What a program needs to publish its tree on this bus.
	std::vector<std::string> Environment() const
	{
		return {"DBUS_SESSION_BUS_ADDRESS=" + fAddress, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
	}

	// Runs the probe with `arguments`; its standard output goes to `output`
	// (its standard error to the test's). Answers its exit status.
	int Probe(const std::vector<std::string>& arguments, std::string* output) const
	{
		FILE* probe = StartProbe(arguments);
		if (probe == nullptr)
			return -1;
		return FinishProbe(probe, output);
	}

	// The probe started and left running (a listener): its standard output,
	// to read lines from and then hand to FinishProbe.
	FILE* StartProbe(const std::vector<std::string>& arguments) const
	{
		std::string command = "DBUS_SESSION_BUS_ADDRESS=" + Quoted(fAddress)
			+ " /usr/bin/python3 " + Quoted(ATSPI_PROBE);
		for (const std::string& argument : arguments)
			command += " " + Quoted(argument);
		return popen(command.c_str(), "r");
	}

	// The rest of a started probe's output, once it ends; its exit status.
	static int FinishProbe(FILE* probe, std::string* output)
	{
		output->clear();
		char buffer[4096];
		size_t count;
		while ((count = fread(buffer, 1, sizeof(buffer), probe)) > 0)
			output->append(buffer, count);
		int status = pclose(probe);
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

private:
	static std::string Trimmed(const char* line)
	{
		std::string text = line;
		while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
			text.pop_back();
		return text;
	}

	static std::string Quoted(const std::string& text)
	{
		std::string quoted = "'";
		for (char each : text) {
			if (each == '\'')
				quoted += "'\\''";
			else
				quoted += each;
		}
		return quoted + "'";
	}

	std::string fFolder;
	std::string fAddress;
	pid_t fDaemon = -1;
	pid_t fLauncher = -1;
};

// The probe's tree lines ("role|name|states|description|text|actions",
// indented): the line for `role|name|`, or "" when there is none.
inline std::string ProbeLine(const std::string& tree, const std::string& roleAndName)
{
	size_t at = 0;
	while (at < tree.size()) {
		size_t end = tree.find('\n', at);
		if (end == std::string::npos)
			end = tree.size();
		std::string line = tree.substr(at, end - at);
		at = end + 1;
		size_t start = line.find_first_not_of(' ');
		if (start != std::string::npos && line.compare(start, roleAndName.size() + 1,
				roleAndName + "|") == 0) {
			return line.substr(start);
		}
	}
	return "";
}

// Field `index` (0: role ... 5: actions) of a tree line.
inline std::string ProbeField(const std::string& line, int index)
{
	size_t start = 0;
	for (int i = 0; i < index; i++) {
		start = line.find('|', start);
		if (start == std::string::npos)
			return "";
		start++;
	}
	size_t end = line.find('|', start);
	return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Whether a comma-separated field holds `entry`.
inline bool ProbeHas(const std::string& list, const std::string& entry)
{
	return ("," + list + ",").find("," + entry + ",") != std::string::npos;
}

}  // namespace owltalk_e2e
