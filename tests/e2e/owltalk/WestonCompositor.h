#pragma once

// A Weston (Debian's weston, with the pixman renderer, so that its output
// holds pictures) in a runtime folder of its own, for a program started with
// Environment() to be a Wayland client of. Headless, it has no seat: no
// keyboard and no pointer reach its clients. On its X11 backend it is a
// window on the X display in DISPLAY, whose keyboard and pointer are its
// seat: X input sent to that window (xdotool) reaches the Wayland clients.
// Weston runs with --debug, which lets weston-screenshooter save its output.
// Stopped (SIGTERM, then its own clients go with it) when it goes.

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

class WestonCompositor {
public:
	static constexpr const char* kSocket = "wayland-owltalk";
	static constexpr int kWidth = 1024;
	static constexpr int kHeight = 768;

	enum Backend { kHeadless, kOnX11 };
	// The class of its window on X (kOnX11; xdotool finds it by that, not
	// by its title).
	static constexpr const char* kX11Class = "Weston Compositor";

	// `folder`: its runtime folder (made here, mode 0700; short, for the
	// socket's address).
	WestonCompositor(const std::string& folder, Backend backend)
		:
		fFolder(folder),
		fBackend(backend)
	{
	}

	~WestonCompositor()
	{
		if (fStarted) {
			// (What is still running then is killed by fWeston's end.)
			fWeston.Kill(SIGTERM);
			fWeston.Wait(10);
		}
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}

	WestonCompositor(const WestonCompositor&) = delete;
	WestonCompositor& operator=(const WestonCompositor&) = delete;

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
		std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + fFolder,
			"WAYLAND_DISPLAY=", "WAYLAND_SOCKET="};
		if (fBackend == kHeadless)
			environment.push_back("DISPLAY=");
		else if (std::getenv("DISPLAY") == nullptr) {
			*why = "no X display for Weston's X11 backend";
			return false;
		}
		fStarted = fWeston.Start({"/usr/bin/weston", fBackend == kHeadless
				? "--backend=headless-backend.so" : "--backend=x11-backend.so",
			"--use-pixman", "--width=" + std::to_string(kWidth),
			"--height=" + std::to_string(kHeight), std::string("--socket=") + kSocket,
			"--config=" + config, "--idle-time=0", "--debug"}, environment);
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
	Backend fBackend;
	TrayProcess fWeston;
	bool fStarted = false;
};

}  // namespace owltalk_e2e
