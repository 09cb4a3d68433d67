# The Debian package: `cpack -G DEB` in a build tree (scripts/package builds a
# Release tree for it). It holds what the install rules above place, under /usr.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "corvella")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${CORVELLA_DEVELOPER}")
set(CPACK_PACKAGE_CONTACT "${CORVELLA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal library of text prompts, one keystroke away")
# One paragraph; CPack indents each line for the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Corvella keeps a personal library of reusable text prompts in a local"
  "SQLite database and puts them within one keystroke of any other"
  "application: a global shortcut opens a search panel that pastes the chosen"
  "prompt into the window that was in front, and a tray icon opens a popover"
  "to copy one.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${CORVELLA_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVELLA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The shared libraries the program links (GTK 3, WebKitGTK 4.1, SQLite,
# libsodium, curl, libarchive, X11, XTest, ...) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The icon folders belong to the theme; Debian's triggers refresh its cache
# and the desktop database, so the package needs no scripts of its own.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
include(CPack)
