# The light status item against a private dbus-daemon and our own watcher
# (status_watcher, built with the tray's tests).
owltalk_test(lite_status_item_test LABEL gui
  SOURCES LiteStatusItemTest.cpp
  DEPS platform_display_lite
  TIMEOUT 180)
target_compile_definitions(lite_status_item_test PRIVATE
  STATUS_WATCHER="$<TARGET_FILE:status_watcher>")
add_dependencies(lite_status_item_test status_watcher)
