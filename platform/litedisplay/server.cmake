# The display server part: the GUI thread, windows and their input, X11
# through xcb (xcb-shape for the tooltip's empty input region), or windows
# in memory; DisplayTesting (libpng writes the frames it saves).
pkg_check_modules(LITE_XCB REQUIRED IMPORTED_TARGET xcb xcb-shape)
find_package(PNG REQUIRED)
list(APPEND LITE_DISPLAY_SOURCES
  LiteServer.cpp
  LiteServerCalls.cpp
  LiteServerMemory.cpp
  LiteTesting.cpp
  LiteWindow.cpp
  LiteX11.cpp
  LiteX11Keys.cpp)
list(APPEND LITE_DISPLAY_LIBRARIES PkgConfig::LITE_XCB PNG::PNG)
