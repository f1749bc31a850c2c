# The light status item against a private dbus-daemon and our own watcher
# (status_watcher, built with the tray's tests), and a program that ends
# with its item still up.
add_executable(lite_status_item_program LiteStatusItemProgram.cpp)
target_link_libraries(lite_status_item_program PRIVATE platform_display_lite)
target_compile_options(lite_status_item_program PRIVATE ${OWLTALK_WARNINGS})

owltalk_test(lite_status_item_test LABEL gui
  SOURCES LiteStatusItemTest.cpp
  DEPS platform_display_lite
  TIMEOUT 180)
target_compile_definitions(lite_status_item_test PRIVATE
  STATUS_WATCHER="$<TARGET_FILE:status_watcher>"
  STATUS_ITEM_PROGRAM="$<TARGET_FILE:lite_status_item_program>")
add_dependencies(lite_status_item_test status_watcher lite_status_item_program)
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
