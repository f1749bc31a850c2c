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
