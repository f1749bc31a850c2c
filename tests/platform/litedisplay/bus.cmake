# The light status item against a private dbus-daemon and our own watcher
# (status_watcher, built with the tray's tests).
owltalk_test(lite_status_item_test LABEL gui
  SOURCES LiteStatusItemTest.cpp
  DEPS platform_display_lite
  TIMEOUT 180)
target_compile_definitions(lite_status_item_test PRIVATE
  STATUS_WATCHER="$<TARGET_FILE:status_watcher>")
add_dependencies(lite_status_item_test status_watcher)
if(OWLTALK_TSAN)
  # libdbus takes its connection's lock inside itself (not judged, see
  # cmake/tsan.supp) but ends dbus_connection_send and its kin with a tail
  # call that unlocks it, so the unlock seems to come from our code: an
  # "unlock of an unlocked mutex" of libdbus's own. Our suppressions plus
  # that one.
  file(READ ${PROJECT_SOURCE_DIR}/cmake/tsan.supp LITE_BUS_TSAN_SUPPRESSIONS)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lite_bus_tsan.supp
    "${LITE_BUS_TSAN_SUPPRESSIONS}\nmutex:libdbus-1.so.3\n")
  set_property(TEST lite_status_item_test APPEND PROPERTY ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_BINARY_DIR}/lite_bus_tsan.supp")
endif()
