# Packages made by CPack from the installed files:
#   a native Linux build:  cpack -G DEB   ->  dirweave_<version>_<arch>.deb
#   the Windows build:     cpack -G ZIP   ->  dirweave-<version>-win64.zip
#   the DOS build:         cpack          ->  dirweave-<version>-dos.zip
#     (DIRWEAVE.EXE, README.TXT and FILE_ID.DIZ at the top, as PKUNZIP
#     users expect; the program is a flat image that strip cannot read)
# The .deb's copyright file (the LICENSE), its changelog (doc/changelog) and
# the compressed manual page are installed by doc/CMakeLists.txt.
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
onto its entry line and re-wraps the description to fill the lines up to
column 79, every further line of an entry with a '|' and its text in
columns of the sysop's choosing. Both files are DOS text files.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(DIRWEAVE_DOS)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "dirweave-${PROJECT_VERSION}-dos")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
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
# The dependencies are computed from the program (needs dpkg-dev and file).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
