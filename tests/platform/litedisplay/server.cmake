# The light display server: in memory (QT_QPA_PLATFORM=offscreen, as every
# test runs) and on a real X server (an Xvfb of the test's own).

find_package(PNG REQUIRED)
owltalk_test(lite_server_test LABEL gui
  SOURCES LiteServerTest.cpp LiteKeysTest.cpp
  DEPS platform_display_lite PNG::PNG)

pkg_check_modules(LITE_XCB_TEST REQUIRED IMPORTED_TARGET xcb xcb-xtest)
owltalk_test(lite_server_x11_test LABEL gui
  SOURCES LiteServerX11Test.cpp
  DEPS platform_display_lite PkgConfig::LITE_XCB_TEST)
