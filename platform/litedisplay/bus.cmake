# The desktop's tray (StatusNotifierItem and its dbusmenu) over libdbus-1,
# on a bus thread of its own; notifications are a no-op in the tray host.
pkg_check_modules(LITE_DBUS1 REQUIRED IMPORTED_TARGET dbus-1)
list(APPEND LITE_DISPLAY_SOURCES
  LiteBus.cpp
  LiteBusArguments.cpp
  LiteStatusItem.cpp
  LiteStatusItemMenu.cpp
  LiteStatusItems.cpp
  LiteNotification.cpp)
list(APPEND LITE_DISPLAY_LIBRARIES PkgConfig::LITE_DBUS1)
