#include "DisplayServerPrivate.h"

#include "DisplayAccessiblePrivate.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QBuffer>
#include <QFontDatabase>
#include <QInputDevice>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointingDevice>
#include <QRasterWindow>
#include <QStyleHints>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace display_private {

namespace {

// Qt hands posted events between threads under locks of its own, which
// ThreadSanitizer does not see in an uninstrumented Qt; say so for ours.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define HANDED_OVER(object) __tsan_release(object)
#define TAKEN_OVER(object) __tsan_acquire(object)
#else
#define HANDED_OVER(object)
#define TAKEN_OVER(object)
#endif

// Posted to wake the GUI thread when its command queue gets work.
const QEvent::Type kWakeEventType = static_cast<QEvent::Type>(QEvent::User + 771);

std::atomic<bool> sExiting{false};

// The one event that still counts at exit: it keeps the GUI thread here.
const QEvent::Type kParkEventType = static_cast<QEvent::Type>(QEvent::User + 772);

// Lives on the GUI thread and runs the queued commands (none once the
// process has begun to exit: Qt's own globals may be gone by then).
class Core : public QObject {
public:
	bool event(QEvent* event) override
	{
		TAKEN_OVER(event);
		if (event->type() == kParkEventType) {
			Server::Get().Park();
			return true;
		}
		if (event->type() == kWakeEventType) {
			Server::Get().RunCommands();
			return true;
		}
		return QObject::event(event);
	}
};

std::atomic<bool> sStartingUp{false};

void MessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
	if (type == QtFatalMsg && sStartingUp.load()) {
		// Qt could not reach the display; say so and leave cleanly rather
		// than abort with a core dump.
		std::fprintf(stderr, "OwlTalk: cannot open windows: %s\n",
			message.toLocal8Bit().constData());
		std::fflush(stderr);
		_exit(1);
	}
	if (type == QtDebugMsg || type == QtInfoMsg)
		return;
	// The offscreen platform says so for every raise and grab.
	if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
		return;
	std::fprintf(stderr, "qt: %s\n", message.toLocal8Bit().constData());
	if (type == QtFatalMsg)
		std::abort();
}

bool NoDisplayReason(std::string* reason)
{
	const char* platform = std::getenv("QT_QPA_PLATFORM");
	std::string name = platform != nullptr ? platform : "";
	name = name.substr(0, name.find(':'));
	if (name == "offscreen" || name == "minimal" || name == "vnc" || name == "linuxfb"
		|| name == "eglfs") {
		return false;
	}
	const char* display = std::getenv("DISPLAY");
	const char* wayland = std::getenv("WAYLAND_DISPLAY");
	bool haveX = display != nullptr && display[0] != '\0';
	bool haveWayland = wayland != nullptr && wayland[0] != '\0';
	if (name == "wayland") {
		if (haveWayland)
			return false;
		*reason = "no Wayland display is available (WAYLAND_DISPLAY is not set).";
		return true;
	}
	if (name.empty() || name == "xcb") {
		if (haveX)
			return false;
		*reason = "no display is available (DISPLAY is not set). Run OwlTalk in a "
			"graphical session, or set QT_QPA_PLATFORM=offscreen to run it without a screen.";
		return true;
	}
	// Other platforms: let Qt try.
	return false;
}

// Qt makes some process-wide objects when first needed and destroys them
// at exit, in reverse order of making. The GUI thread's exit handler must run
// before those its work needs are gone, so it is registered after making
// them here: the paths a window takes through its life, input devices, the
// image encoder, the font database and the pool of timer ids. Without the
// pool a timer started at exit gets id 0, which a window's update timer
// takes for "not running": it is never stopped and fires at the window
// after the window is deleted.
void WarmUp()
{
	{
		QObject timed;
		timed.killTimer(timed.startTimer(1000));
	}
	QOpenGLContext::currentContext();
	QGuiApplication::styleHints();
	QPointingDevice::primaryPointingDevice();
	QInputDevice::primaryKeyboard();
	QFontDatabase::families();
	{
		QRasterWindow probe;
		probe.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
		probe.resize(1, 1);
		probe.create();
	}
	QImage image(4, 4, QImage::Format_RGB32);
	image.fill(Qt::white);
	{
		QPainter painter(&image);
		painter.setFont(QFont(QStringLiteral("DejaVu Sans")));
		painter.drawText(QPointF(0, 3), QStringLiteral("A"));
	}
	QBuffer buffer;
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, "PNG");
}

void StopAtExit()
{
	Server::Get().ParkForExit();
}

}  // namespace

Server& Server::Get()
{
	static Server* sServer = new Server;   // never destroyed: threads may still ask
	return *sServer;
}

bool Server::OnGuiThread() const
{
	return fRunning.load() && std::this_thread::get_id() == fGuiThreadId;
}

display_status Server::Start(bool exitOnFailure, std::string* reason)
{
	std::unique_lock<std::mutex> locker(fStartLock);
	if (fState == kRunning)
		return kDisplayOK;
	if (fState == kStopped || fState == kFailed) {
		std::string why;
		if (NoDisplayReason(&why)) {
			fState = kFailed;
			fFailure = why;
		} else {
			fState = kStarting;
			if (std::getenv("QT_QPA_UPDATE_IDLE_TIME") == nullptr)
				setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
			fThread = std::thread([this] { _Run(); });
		}
	}
	fStartChanged.wait(locker, [this] { return fState != kStarting; });
	if (fState == kRunning)
		return kDisplayOK;
	if (reason != nullptr)
		*reason = fFailure;
	if (exitOnFailure) {
		std::fprintf(stderr, "OwlTalk: cannot open windows: %s\n", fFailure.c_str());
		std::fflush(stderr);
		std::exit(1);
	}
	return kDisplayNoDisplay;
}

void Server::_Run()
{
	static int argc = 1;
	static char name[] = "owltalk";
	static char* argv[] = {name, nullptr};

	sStartingUp = true;
	qInstallMessageHandler(MessageHandler);
	QGuiApplication::setDesktopSettingsAware(false);
	{
		QGuiApplication application(argc, argv);
		sStartingUp = false;
		application.setQuitOnLastWindowClosed(false);
		Core core;

		QScreen* screen = QGuiApplication::primaryScreen();
		if (screen != nullptr)
			defaultScale = static_cast<float>(screen->devicePixelRatio());
		// Wayland's compositor places top-level windows itself.
		placesWindows = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
		RefreshScreens();
		auto watchScreen = [this, &core](QScreen* added) {
			QObject::connect(added, &QScreen::geometryChanged, &core, [this] { RefreshScreens(); });
			QObject::connect(added, &QScreen::availableGeometryChanged, &core,
				[this] { RefreshScreens(); });
		};
		for (QScreen* each : QGuiApplication::screens())
			watchScreen(each);
		QObject::connect(&application, &QGuiApplication::screenAdded, &core,
			[this, watchScreen](QScreen* added) {
				watchScreen(added);
				RefreshScreens();
			});
		QObject::connect(&application, &QGuiApplication::screenRemoved, &core,
			[this] { RefreshScreens(); });
		QObject::connect(&application, &QGuiApplication::primaryScreenChanged, &core,
			[this] { RefreshScreens(); });

		QClipboard* clipboard = QGuiApplication::clipboard();
		if (clipboard != nullptr) {
			SetClipboardCopy(clipboard->text().toStdString());
			QObject::connect(clipboard, &QClipboard::dataChanged, &core, [this, clipboard] {
				SetClipboardCopy(clipboard->text().toStdString());
			});
		}
		QObject::connect(&application, &QGuiApplication::focusWindowChanged, &core,
			[this](QWindow* focus) { FocusWindowChanged(focus); });

		WarmUp();
		InstallAccessibility();
		static bool sAtExitRegistered = false;
		if (!sAtExitRegistered) {
			sAtExitRegistered = true;
			std::atexit(StopAtExit);
		}

		{
			std::lock_guard<std::mutex> locker(fStartLock);
			fGuiThreadId = std::this_thread::get_id();
			fCore = &core;
			fRunning = true;
			fState = kRunning;
		}
		fStartChanged.notify_all();

		application.exec();

		{
			std::lock_guard<std::mutex> locker(fStartLock);
			fCore = nullptr;
			fRunning = false;
		}
		// Windows the program did not destroy go with the application.
		std::map<display_window_id, ServerWindow*> left;
		left.swap(windows);
		grabbingPopup = nullptr;
		activeWindow = nullptr;
		for (auto& entry : left)
			delete entry.second;
		// Commands posted meanwhile are dropped, unrun.
		QCoreApplication::removePostedEvents(&core);
		std::lock_guard<std::mutex> locker(fCommandsLock);
		fCommands.clear();
		fWakePosted = false;
	}
	std::lock_guard<std::mutex> locker(fStartLock);
	fState = kStopped;
}

void Server::ParkForExit()
{
	std::unique_lock<std::mutex> locker(fStartLock);
	if (fState != kRunning || std::this_thread::get_id() == fGuiThreadId)
		return;
	sExiting = true;
	if (QObject* core = fCore.load()) {
		QEvent* park = new QEvent(kParkEventType);
		HANDED_OVER(park);
		QCoreApplication::postEvent(core, park, Qt::HighEventPriority);
	}
	// Bounded: a GUI thread stuck in a window system call must not hang the exit.
	fStartChanged.wait_for(locker, std::chrono::seconds(2), [this] { return fState == kParked; });
	if (fThread.joinable())
		fThread.detach();
}

void Server::Park()
{
	// The process is exiting and its static objects, Qt's among them, are
	// going away: the GUI thread touches nothing more and waits for the end.
	std::unique_lock<std::mutex> locker(fStartLock);
	fRunning = false;
	fState = kParked;
	fStartChanged.notify_all();
	fStartChanged.wait(locker, [] { return false; });
}

void Server::Stop()
{
	std::thread thread;
	{
		std::lock_guard<std::mutex> locker(fStartLock);
		if (fState != kRunning)
			return;
		if (std::this_thread::get_id() == fGuiThreadId)
			return;
		QObject* core = fCore.load();
		if (core != nullptr) {
			std::lock_guard<std::mutex> commandsLocker(fCommandsLock);
			fCommands.push_back([] { QCoreApplication::quit(); });
			if (!fWakePosted) {
				fWakePosted = true;
				QEvent* wake = new QEvent(kWakeEventType);
				HANDED_OVER(wake);
				QCoreApplication::postEvent(core, wake);
			}
		}
		thread.swap(fThread);
	}
	if (thread.joinable())
		thread.join();
}

void Server::Post(std::function<void()> command)
{
	// The start lock keeps the core alive while the wake is posted.
	std::lock_guard<std::mutex> locker(fStartLock);
	QObject* core = fCore.load();
	if (core == nullptr)
		return;
	std::lock_guard<std::mutex> commandsLocker(fCommandsLock);
	fCommands.push_back(std::move(command));
	if (!fWakePosted) {
		fWakePosted = true;
		QEvent* wake = new QEvent(kWakeEventType);
		HANDED_OVER(wake);
		QCoreApplication::postEvent(core, wake);
	}
}

void Server::RunCommands()
{
	while (!sExiting.load()) {
		std::function<void()> command;
		{
			std::lock_guard<std::mutex> locker(fCommandsLock);
			if (fCommands.empty()) {
				fWakePosted = false;
				return;
			}
			command = std::move(fCommands.front());
			fCommands.pop_front();
		}
		command();
	}
}

void Server::AddShared(display_window_id id, std::shared_ptr<WindowShared> shared)
{
	std::lock_guard<std::mutex> locker(fSharedLock);
	fShared[id] = std::move(shared);
}

std::shared_ptr<WindowShared> Server::Shared(display_window_id id)
{
	std::lock_guard<std::mutex> locker(fSharedLock);
	auto found = fShared.find(id);
	return found != fShared.end() ? found->second : nullptr;
}

void Server::RemoveShared(display_window_id id)
{
	std::shared_ptr<WindowShared> shared;
	{
		std::lock_guard<std::mutex> locker(fSharedLock);
		auto found = fShared.find(id);
		if (found == fShared.end())
			return;
		shared = std::move(found->second);
		fShared.erase(found);
	}
	std::lock_guard<std::mutex> locker(shared->lock);
	shared->exists = false;
}

void Server::SetPointer(QPointF screen, uint32_t buttons, uint32_t modifiers,
	display_window_id under)
{
	std::lock_guard<std::mutex> locker(fPointerLock);
	fPointer.screenX = static_cast<float>(screen.x());
	fPointer.screenY = static_cast<float>(screen.y());
	fPointer.buttons = buttons;
	fPointer.modifiers = modifiers;
	fPointer.window = under;
}

void Server::SetModifiers(uint32_t modifiers)
{
	std::lock_guard<std::mutex> locker(fPointerLock);
	fPointer.modifiers = modifiers;
}

void Server::GetPointer(display_pointer* pointer)
{
	std::lock_guard<std::mutex> locker(fPointerLock);
	*pointer = fPointer;
}

void Server::SetClipboardCopy(const std::string& text)
{
	std::lock_guard<std::mutex> locker(fClipboardLock);
	fClipboard = text;
}

std::string Server::ClipboardCopy()
{
	std::lock_guard<std::mutex> locker(fClipboardLock);
	return fClipboard;
}

ServerWindow* Server::Window(display_window_id id)
{
	auto found = windows.find(id);
	return found != windows.end() ? found->second : nullptr;
}

void Server::FocusWindowChanged(QWindow* focus)
{
	ServerWindow* window = nullptr;
	for (auto& entry : windows) {
		if (entry.second == focus)
			window = entry.second;
	}
	// A menu taking the keyboard does not deactivate the window it belongs to.
	if (window != nullptr && window->IsPopup())
		return;
	if (window == nullptr && grabbingPopup != nullptr)
		return;
	if (window != nullptr && window != activeWindow && window->TakeFocusRefusal()) {
		// Shown without activation, focused by the platform all the same:
		// the keyboard goes back to the window that had it.
		if (activeWindow != nullptr)
			activeWindow->requestActivate();
		return;
	}
	if (window == activeWindow)
		return;
	if (activeWindow != nullptr)
		activeWindow->SetActive(false);
	activeWindow = window;
	activeWindowId = window != nullptr ? window->Id() : 0;
	if (activeWindow != nullptr)
		activeWindow->SetActive(true);
}

void Server::RefreshScreens()
{
	std::vector<display_screen> screens;
	QList<QScreen*> all = QGuiApplication::screens();
	QScreen* primary = QGuiApplication::primaryScreen();
	if (primary != nullptr) {
		all.removeAll(primary);
		all.prepend(primary);
	}
	for (QScreen* screen : all) {
		display_screen info = {};
		QRect geometry = screen->geometry();
		QRect available = screen->availableGeometry();
		info.x = static_cast<float>(geometry.x());
		info.y = static_cast<float>(geometry.y());
		info.width = static_cast<float>(geometry.width());
		info.height = static_cast<float>(geometry.height());
		info.availableX = static_cast<float>(available.x());
		info.availableY = static_cast<float>(available.y());
		info.availableWidth = static_cast<float>(available.width());
		info.availableHeight = static_cast<float>(available.height());
		info.scale = static_cast<float>(screen->devicePixelRatio());
		info.depth = screen->depth();
		info.refreshRate = static_cast<float>(screen->refreshRate());
		screens.push_back(info);
	}
	std::lock_guard<std::mutex> locker(fScreensLock);
	fScreens.swap(screens);
}

std::vector<display_screen> Server::Screens()
{
	std::lock_guard<std::mutex> locker(fScreensLock);
	return fScreens;
}

void Server::FrameTaken(display_window_id id, const QImage& frame)
{
	auto range = frameListeners.equal_range(id);
	for (auto it = range.first; it != range.second; ++it)
		(*it->second)(frame);
}

ServerWindow* Server::BlockingModal(ServerWindow* window)
{
	for (auto& entry : windows) {
		ServerWindow* modal = entry.second;
		if (modal == window || !modal->IsModal() || !modal->isVisible())
			continue;
		// A window is not blocked by a modal window that stays above it only.
		ServerWindow* parent = modal->ParentWindow();
		if (parent != nullptr && parent != window)
			continue;
		// Pop-ups opened from the modal window stay usable.
		if (window->IsPopup())
			continue;
		// A modal window shown after another one stays usable: the newer
		// one is on top (two alerts at once must not lock each other out).
		if (window->IsModal() && entry.first < window->Id())
			continue;
		return modal;
	}
	return nullptr;
}

uint32_t ModifiersFromQt(Qt::KeyboardModifiers modifiers)
{
	uint32_t result = 0;
	if (modifiers & Qt::ShiftModifier)
		result |= kDisplayShiftKey | kDisplayLeftShiftKey;
	if (modifiers & Qt::ControlModifier) {
		result |= kDisplayControlKey | kDisplayLeftControlKey | kDisplayCommandKey
			| kDisplayLeftCommandKey;
	}
	if (modifiers & Qt::AltModifier)
		result |= kDisplayOptionKey | kDisplayLeftOptionKey;
	if (modifiers & Qt::MetaModifier)
		result |= kDisplayMenuKey;
	return result;
}

Qt::KeyboardModifiers QtModifiers(uint32_t modifiers)
{
	Qt::KeyboardModifiers result;
	if (modifiers & kDisplayShiftKey)
		result |= Qt::ShiftModifier;
	if (modifiers & (kDisplayControlKey | kDisplayCommandKey))
		result |= Qt::ControlModifier;
	if (modifiers & kDisplayOptionKey)
		result |= Qt::AltModifier;
	if (modifiers & kDisplayMenuKey)
		result |= Qt::MetaModifier;
	return result;
}

uint32_t ButtonsFromQt(Qt::MouseButtons buttons)
{
	uint32_t result = 0;
	if (buttons & Qt::LeftButton)
		result |= kDisplayPrimaryButton;
	if (buttons & Qt::RightButton)
		result |= kDisplaySecondaryButton;
	if (buttons & Qt::MiddleButton)
		result |= kDisplayTertiaryButton;
	if (buttons & Qt::BackButton)
		result |= kDisplayBackButton;
	if (buttons & Qt::ForwardButton)
		result |= kDisplayForwardButton;
	return result;
}

Qt::MouseButton QtButton(uint32_t button)
{
	switch (button) {
		case kDisplaySecondaryButton: return Qt::RightButton;
		case kDisplayTertiaryButton: return Qt::MiddleButton;
		case kDisplayBackButton: return Qt::BackButton;
		case kDisplayForwardButton: return Qt::ForwardButton;
		default: return Qt::LeftButton;
	}
}

Qt::MouseButtons QtButtons(uint32_t buttons)
{
	Qt::MouseButtons result;
	for (uint32_t bit = 1; bit <= kDisplayForwardButton; bit <<= 1) {
		if (buttons & bit)
			result |= QtButton(bit);
	}
	return result;
}

int64_t Now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace display_private

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few hundred bytes of its configuration for the life of
// the process and never frees them; that is not ours to fix. Qt itself is
// never torn down at exit (its GUI thread is parked instead, since Qt
// destroys its own globals first), so what Qt, FreeType and HarfBuzz hold
// then is not a leak either, nor what D-Bus holds for Qt's X platform
// (its accessibility and theme connections). Our own objects are still
// checked.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n"
		"leak:libQt6Gui.so\n"
		"leak:libQt6Core.so\n"
		"leak:libfreetype.so\n"
		"leak:libharfbuzz.so\n"
		"leak:libdbus-1.so\n";
}
#endif

namespace display_private {

bool UpdateFrameCopy(QImage* to, const QImage& from, const QRectF& dirty)
{
	if (to->size() != from.size() || to->format() != from.format()
		|| to->devicePixelRatio() != from.devicePixelRatio() || to->depth() != 32) {
		*to = from.copy();
		to->setDevicePixelRatio(from.devicePixelRatio());
		return true;
	}
	double ratio = from.devicePixelRatio();
	int left = static_cast<int>(std::floor(dirty.left() * ratio));
	int top = static_cast<int>(std::floor(dirty.top() * ratio));
	int right = static_cast<int>(std::ceil((dirty.left() + dirty.width()) * ratio));
	int bottom = static_cast<int>(std::ceil((dirty.top() + dirty.height()) * ratio));
	QRect area = QRect(left, top, right - left, bottom - top) & from.rect();
	if (area.isEmpty())
		return false;
	uchar* toBits = to->bits();
	const uchar* fromBits = from.constBits();
	qsizetype toLine = to->bytesPerLine();
	qsizetype fromLine = from.bytesPerLine();
	size_t bytes = static_cast<size_t>(area.width()) * 4;
	for (int y = area.top(); y <= area.bottom(); y++) {
		std::memcpy(toBits + y * toLine + area.left() * 4,
			fromBits + y * fromLine + area.left() * 4, bytes);
	}
	return false;
}

}  // namespace display_private
