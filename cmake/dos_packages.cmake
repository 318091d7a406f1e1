# The files of the two DOS packages, included by cmake/packaging.cmake in
# the DOS build; `cpack` makes both (every name in them is an 8.3 name):
#
#   DIRWV<version>.ZIP (component dos), to unpack with PKUNZIP anywhere:
#     DIRWEAVE.EXE  README.TXT  FILE_ID.DIZ  LONGDIR.BAT  LICENSE.TXT
#   DIRWEAVE.ZIP (component freedos), a FreeDOS package, laid out as FDINST
#   and FDNPKG install packages (relative to %DOSDIR%):
#     APPINFO\DIRWEAVE.LSM
#     BIN\DIRWEAVE.EXE  BIN\LONGDIR.BAT
#     DOC\DIRWEAVE\README.TXT  DOC\DIRWEAVE\FILE_ID.DIZ  DOC\DIRWEAVE\LICENSE.TXT
#     SOURCE\DIRWEAVE\SOURCES.ZIP  (git archive of HEAD, when built in a
#                                   git work tree)
#
# The texts are DOS text files (CR LF), made from doc/dos and LICENSE.
# The FreeDOS package's files are left out of a plain `cmake --install`,
# which installs the first package's.

# The short name: DIRWV and the version's digits, 1.0.2 giving DIRWV102.
set(DIRWEAVE_DOS_ZIP_NAME
  "DIRWV${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
string(LENGTH "${DIRWEAVE_DOS_ZIP_NAME}" dirweave_name_length)
if(dirweave_name_length GREATER 8)
  message(FATAL_ERROR "${DIRWEAVE_DOS_ZIP_NAME} is no DOS name (8 characters "
    "at most): give the DOS zip of version ${PROJECT_VERSION} a shorter one "
    "in cmake/dos_packages.cmake")
endif()
set(DIRWEAVE_FREEDOS_PACKAGE DIRWEAVE)

set(DIRWEAVE_PRIMARY_SITE "(not published yet)" CACHE STRING
  "Where the program is published, for the Primary-site of the FreeDOS LSM")

# The LSM's Entered-date is that of the latest entry of doc/changelog, so
# that the same sources always give the same package.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog dirweave_trailer
  REGEX "^ -- .*  [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] "
  LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/doc/changelog)
if(NOT dirweave_trailer MATCHES
   ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "doc/changelog: no dated entry for the LSM's Entered-date")
endif()
set(dirweave_day ${CMAKE_MATCH_1})
set(dirweave_year ${CMAKE_MATCH_3})
set(dirweave_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND dirweave_months ${CMAKE_MATCH_2} dirweave_month)
math(EXPR dirweave_month "${dirweave_month} + 1")
if(dirweave_month LESS 10)
  set(dirweave_month 0${dirweave_month})
endif()
if(dirweave_day LESS 10)
  set(dirweave_day 0${dirweave_day})
endif()
set(DIRWEAVE_ENTERED_DATE "${dirweave_year}-${dirweave_month}-${dirweave_day}")

foreach(name README.TXT FILE_ID.DIZ LONGDIR.BAT DIRWEAVE.LSM)
  configure_file(${PROJECT_SOURCE_DIR}/doc/dos/${name} ${name}
    @ONLY NEWLINE_STYLE CRLF)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.TXT
  @ONLY NEWLINE_STYLE CRLF)

# DIRWV<version>.ZIP
install(TARGETS dirweave RUNTIME DESTINATION . COMPONENT dos)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/README.TXT
  ${CMAKE_CURRENT_BINARY_DIR}/FILE_ID.DIZ
  ${CMAKE_CURRENT_BINARY_DIR}/LONGDIR.BAT
  ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.TXT
  DESTINATION . COMPONENT dos)

# The web page, when there is one (see cmake/packaging.cmake), in both.
if(DIRWEAVE_WEB_PAGE)
  install(FILES ${DIRWEAVE_WEB_PAGE} DESTINATION . COMPONENT dos
    RENAME DIRWEAVE.HTM)
  install(FILES ${DIRWEAVE_WEB_PAGE} DESTINATION DOC/${DIRWEAVE_FREEDOS_PACKAGE}
    COMPONENT freedos EXCLUDE_FROM_ALL RENAME DIRWEAVE.HTM)
endif()

# DIRWEAVE.ZIP, the FreeDOS package.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/DIRWEAVE.LSM
  DESTINATION APPINFO COMPONENT freedos EXCLUDE_FROM_ALL)
install(TARGETS dirweave
  RUNTIME DESTINATION BIN COMPONENT freedos EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LONGDIR.BAT
  DESTINATION BIN COMPONENT freedos EXCLUDE_FROM_ALL)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/README.TXT
  ${CMAKE_CURRENT_BINARY_DIR}/FILE_ID.DIZ
  ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.TXT
  DESTINATION DOC/${DIRWEAVE_FREEDOS_PACKAGE}
  COMPONENT freedos EXCLUDE_FROM_ALL)

# The sources, as FreeDOS packages carry them: zipped (their names are not
# all 8.3 names) in SOURCE\DIRWEAVE\SOURCES.ZIP.  git archive makes the
# same zip from the same commit; it takes HEAD as committed, without
# changes not yet committed.  Made at every build, so that it follows HEAD.
find_package(Git QUIET)
set(dirweave_git_tree 1)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --verify -q HEAD
    RESULT_VARIABLE dirweave_git_tree OUTPUT_QUIET ERROR_QUIET)
endif()
if(dirweave_git_tree EQUAL 0)
  set(dirweave_sources_zip ${CMAKE_CURRENT_BINARY_DIR}/SOURCES.ZIP)
  add_custom_target(dirweave_sources ALL
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR}
      archive --format=zip -9 -o ${dirweave_sources_zip} HEAD
    BYPRODUCTS ${dirweave_sources_zip}
    COMMENT "Zipping the sources of HEAD into SOURCES.ZIP"
    VERBATIM)
  install(FILES ${dirweave_sources_zip}
    DESTINATION SOURCE/${DIRWEAVE_FREEDOS_PACKAGE}
    COMPONENT freedos EXCLUDE_FROM_ALL)
else()
  message(WARNING "The sources are not a git work tree with a commit: the "
    "FreeDOS package ${DIRWEAVE_FREEDOS_PACKAGE}.ZIP goes without "
    "SOURCE\\${DIRWEAVE_FREEDOS_PACKAGE}\\SOURCES.ZIP")
endif()
