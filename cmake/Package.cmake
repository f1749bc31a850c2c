# The Debian package: `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr makes owltalk_<version>_<arch>.deb from the
# install rules themselves (the program, the tray host and its status icon
# object, the desktop entry, the icons, the AppStream metainfo and the
# manual pages), so that nothing besides them needs keeping in step. Its
# dependencies come from the shared libraries the binaries link, through
# dpkg-shlibdeps. The developer's tools (the `tools` component) stay out.

set(CPACK_PACKAGE_NAME owltalk)
set(CPACK_PACKAGE_VENDOR "OwlTalk")
set(CPACK_PACKAGE_CONTACT "OwlTalk developers <owltalk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gadu-Gadu instant messenger for the desktop")
set(CPACK_PACKAGE_DESCRIPTION
  "OwlTalk is a small desktop instant-messaging client for the Gadu-Gadu\n"
  "network, with libgadu doing the protocol: contacts with their status\n"
  "and descriptions, a conversation window per contact, several profiles\n"
  "and a status icon in the system tray.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# One package of the default component only.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified)

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "The Debian package wants -DCMAKE_INSTALL_PREFIX=/usr (now ${CMAKE_INSTALL_PREFIX})")
endif()

include(CPack)
