# Packages made by CPack from the installed files:
#   a Linux build:         cpack -G DEB   ->  dirweave_<version>_<arch>.deb
#     (<arch> the target's: amd64, or arm64 and armhf for the builds of
#     cmake/linux-arm64.cmake and cmake/linux-armhf.cmake)
#   the Windows build:     cpack -G ZIP   ->  dirweave-<version>-win64.zip
#     (dirweave.exe, README.TXT, LONGDIR.BAT and LICENSE.TXT in one folder)
#   the DOS build:         cpack          ->  DIRWV<version>.ZIP, DIRWEAVE.ZIP
#     (the first with DIRWEAVE.EXE, README.TXT, FILE_ID.DIZ, LONGDIR.BAT and
#     LICENSE.TXT at the top, as PKUNZIP users expect; the second a FreeDOS
#     package: see cmake/dos_packages.cmake.  The program is a flat image
#     that strip cannot read.)
# The .deb's copyright file (the LICENSE), its changelog (doc/changelog),
# the board's loop dirweave-longdir and the compressed manual pages are
# installed by doc/CMakeLists.txt.
# The page that converts in a web browser (web/, built with emscripten) goes
# into each package's documentation when DIRWEAVE_WEB_PAGE names the built
# page: share/doc/dirweave/dirweave.html in the .deb, dirweave.html beside
# dirweave.exe in the Windows zip, DIRWEAVE.HTM in the DOS packages.
set(DIRWEAVE_WEB_PAGE "" CACHE FILEPATH
  "The built web page (build-web/dirweave.html), shipped with the documentation")
if(DIRWEAVE_WEB_PAGE AND NOT EXISTS "${DIRWEAVE_WEB_PAGE}")
  message(FATAL_ERROR "DIRWEAVE_WEB_PAGE: no ${DIRWEAVE_WEB_PAGE} (build it "
    "first: see web/CMakeLists.txt)")
endif()
if(DIRWEAVE_WEB_PAGE AND WIN32)
  install(FILES ${DIRWEAVE_WEB_PAGE} DESTINATION . RENAME dirweave.html)
elseif(DIRWEAVE_WEB_PAGE AND NOT DIRWEAVE_DOS)
  install(FILES ${DIRWEAVE_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DOCDIR}
    RENAME dirweave.html)
endif()

# A program linked as a static PIE (see CMakeLists.txt) needs no package:
# the .deb then has no dependencies, and tells lintian why the program
# names no shared library (cmake/lintian-overrides).
if(DIRWEAVE_LINKED_STATICALLY AND NOT WIN32 AND NOT DIRWEAVE_DOS)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME dirweave)
endif()

set(DIRWEAVE_MAINTAINER
  "DIRWEAVE maintainers <maintainers@users.noreply.c-seed-374d4080.example>"
  CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME dirweave)
set(CPACK_PACKAGE_VENDOR "DIRWEAVE maintainers")
set(CPACK_PACKAGE_CONTACT "${DIRWEAVE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "convert PCBoard DIR file listings to long-liners")
set(CPACK_PACKAGE_DESCRIPTION
  "DIRWEAVE rewrites the file listings (DIR files) of a PCBoard bulletin-board
system into long-liners: it joins the continuation lines of each file entry
onto its entry line and re-wraps the description, a word that would reach
column 79 starting a new line, every further line of an entry with a '|'
and its text in columns of the sysop's choosing. Both files are DOS text
files. The command dirweave-longdir converts every listing of a folder.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(DIRWEAVE_DOS)
  include(${CMAKE_CURRENT_LIST_DIR}/dos_packages.cmake)
  set(CPACK_GENERATOR ZIP)
  # One zip for each component, each under a DOS name.  (CMake before 3.25
  # writes the extension as .zip.)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL dos freedos)
  set(CPACK_ARCHIVE_DOS_FILE_NAME ${DIRWEAVE_DOS_ZIP_NAME})
  set(CPACK_ARCHIVE_FREEDOS_FILE_NAME ${DIRWEAVE_FREEDOS_PACKAGE})
  set(CPACK_ARCHIVE_FILE_EXTENSION .ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_STRIP_FILES OFF)
elseif(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DIRWEAVE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are computed from the program (needs dpkg-dev and file;
# for another architecture, its libraries installed as that architecture's
# packages, as libc6:arm64).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's architecture is the program's, which in a cross build is not
# the build machine's (CPack's default): Debian's name of the target's
# multiarch triplet.
find_program(DIRWEAVE_DPKG_ARCHITECTURE dpkg-architecture)
if(CPACK_GENERATOR STREQUAL "DEB" AND CMAKE_LIBRARY_ARCHITECTURE
   AND DIRWEAVE_DPKG_ARCHITECTURE)
  execute_process(
    COMMAND ${DIRWEAVE_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE}
      -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

include(CPack)
