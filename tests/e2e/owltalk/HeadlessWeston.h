#pragma once

// A headless Weston (Debian's weston, its headless backend with the pixman
// renderer, so that its output holds pictures) in a runtime folder of its
// own, for a program started with Environment() to be a Wayland client of.
// Weston runs with --debug, which lets weston-screenshooter save its output.
// The headless backend has no seat: no keyboard and no pointer reach its
// clients. Stopped (SIGTERM, then its own clients go with it) when it goes.

#include "tests/platform/deskbar/TrayProcess.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace owltalk_e2e {

class HeadlessWeston {
public:
	static constexpr const char* kSocket = "wayland-owltalk";
	static constexpr int kWidth = 1024;
	static constexpr int kHeight = 768;

	// `folder`: its runtime folder (made here, mode 0700; short, for the
	// socket's address).
	explicit HeadlessWeston(const std::string& folder) : fFolder(folder) {}

	~HeadlessWeston()
	{
		if (fStarted) {
			// (What is still running then is killed by fWeston's end.)
			fWeston.Kill(SIGTERM);
			fWeston.Wait(10);
		}
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}

	HeadlessWeston(const HeadlessWeston&) = delete;
	HeadlessWeston& operator=(const HeadlessWeston&) = delete;

	// False, with the reason in `why`, when weston is missing or does not
	// take clients within `seconds`.
	bool Start(std::string* why, double seconds = 20)
	{
		if (access("/usr/bin/weston", X_OK) != 0) {
			*why = "weston is not installed (Debian's weston package)";
			return false;
		}
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
		mkdir(fFolder.c_str(), 0700);
		// No animations: the shell fades its whole output in at the start
		// (a screenshot then is a dimmed picture) and zooms windows in.
		std::string config = fFolder + "/weston.ini";
		if (FILE* file = std::fopen(config.c_str(), "w")) {
			std::fputs("[core]\nidle-time=0\n[shell]\nstartup-animation=none\n"
				"animation=none\nclose-animation=none\nfocus-animation=none\n"
				"background-color=0xff3a5f7a\n", file);
			std::fclose(file);
		}
		fStarted = fWeston.Start({"/usr/bin/weston", "--backend=headless-backend.so",
			"--use-pixman", "--width=" + std::to_string(kWidth),
			"--height=" + std::to_string(kHeight), std::string("--socket=") + kSocket,
			"--config=" + config, "--idle-time=0", "--debug"},
			{"XDG_RUNTIME_DIR=" + fFolder, "DISPLAY=", "WAYLAND_DISPLAY=",
				"WAYLAND_SOCKET="});
		if (!fStarted) {
			*why = "weston could not be started";
			return false;
		}
		// Taking clients once its socket answers; its log is read meanwhile.
		auto deadline = std::chrono::steady_clock::now()
			+ std::chrono::duration<double>(seconds);
		while (!Answers()) {
			if (std::chrono::steady_clock::now() > deadline) {
				*why = "weston's socket never answered; its output:\n" + fWeston.Collect(0.5);
				return false;
			}
			fWeston.Collect(0.05);
		}
		return true;
	}

	std::string SocketPath() const { return fFolder + "/" + kSocket; }

	// What a client needs: the socket by its whole path (the client keeps
	// its own XDG_RUNTIME_DIR), Qt's wayland platform, and no X display.
	std::vector<std::string> Environment() const
	{
		return {"WAYLAND_DISPLAY=" + SocketPath()};
	}

	// The compositor's output saved to `path` (PNG) with weston-screenshooter.
	bool Screenshot(const std::string& path) const
	{
		std::string shots = fFolder + "/shots";
		std::error_code ignored;
		std::filesystem::remove_all(shots, ignored);
		std::filesystem::create_directories(shots);
		std::string command = "cd '" + shots + "' && XDG_RUNTIME_DIR='" + fFolder
			+ "' WAYLAND_DISPLAY=" + kSocket + " /usr/bin/weston-screenshooter >/dev/null 2>&1";
		if (std::system(command.c_str()) != 0)
			return false;
		for (const auto& entry : std::filesystem::directory_iterator(shots)) {
			if (entry.path().extension() == ".png") {
				std::filesystem::rename(entry.path(), path, ignored);
				return !ignored;
			}
		}
		return false;
	}

	// Weston's output so far (its log).
	std::string Log() { return fWeston.Collect(0.1); }

private:
	bool Answers() const
	{
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return false;
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", SocketPath().c_str());
		bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
		close(fd);
		return connected;
	}

	std::string fFolder;
	TrayProcess fWeston;
	bool fStarted = false;
};

}  // namespace owltalk_e2e
