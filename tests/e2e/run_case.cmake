# Runs the program once in a fresh work folder and checks its exit status,
# its console output and the files it leaves, byte for byte.
#
#   cmake -DPROG=... -DWORK=... -DFIXTURES=... [options] -P run_case.cmake -- ARG...
#
# Options (lists are separated by '|'):
#   SETUP   steps run in WORK first: copy:FIXTURE:NAME, mkdir:NAME,
#           symlink:TARGET:NAME, hardlink:TARGET:NAME, generate:SCRIPT (runs
#           the CMake script SCRIPT of the fixtures with WORK set, to write
#           inputs too big to keep as fixtures, and their expected outputs),
#           floppy:NAME (an empty 360 KB FAT12 disk image, made with MKFS_FAT;
#           under DOSBox an A.IMG is drive A:),
#           read_only_on_floppy:IMAGE:FIXTURE:NAME (FIXTURE copied into the
#           disk image as the read-only file NAME, with MCOPY and MATTRIB,
#           keeping its date and time),
#           on_floppy:IMAGE:FIXTURE:NAME (the same, not read-only; a
#           FIXTURE of @WORK@/FILE is the file FILE of WORK),
#           same_date:NAME:FIXTURE (the file NAME of WORK given the date
#           and time of FIXTURE, with touch -r),
#           floppy_attributes:IMAGE:NAME:FLAGS (MATTRIB's FLAGS, as +h+s-a,
#           given to the file NAME of the disk image),
#           snapshot:NAME:COPY (a copy of NAME, to compare NAME with later),
#           twin:NAME:COPY (a copy of NAME with its date and time),
#           program:NAME (a copy of PROG as NAME, which is then run instead)
#   AFTER   steps run in WORK after the program: from_floppy:IMAGE:NAME:FILE
#           (the file NAME of the disk image copied out as FILE, with MCOPY,
#           for FILES to check), floppy_attributes:IMAGE:NAME:FILE (the
#           letters of its attributes that MATTRIB shows, as ASH, and a line
#           feed, written to FILE)
#   HELPER_ARGS  how many of the first arguments are those of a helper
#           program that runs the program with the rest (for the
#           placeholders of the expected console output)
#   STATUS  the expected exit status
#   STDOUT  the expected standard output: fixture files, joined
#   STDERR  the expected standard error, likewise (none: nothing at all)
#   FILES   NAME=FIXTURE pairs: the file NAME must equal FIXTURE (@WORK@/NAME
#           names a file in WORK, one that a generate step wrote)
#   ABSENT  names that must not exist afterwards
#   LEAVES  regular expressions for names (paths under WORK) that a wrapper
#           makes: the run may leave them.  Every other name under WORK
#           afterwards must have been there before the run, or be one of
#           FILES: a file the program leaves behind fails the case
#   SKIP_STATUS  the status with which a wrapper says that it cannot make
#           what the case needs here, and why on standard error: the case is
#           then reported skipped (the test's SKIP_REGULAR_EXPRESSION)
#   ENTRIES  every name the work folder must hold afterwards, those in its
#           folders too (as SUB/NAME), and no other (names beginning with
#           '.', this script's own, aside; '-' for none): so that no file
#           is left behind
#   FLOPPY_ENTRIES  IMAGE and every name the disk image IMAGE must hold
#           afterwards, and no other ('-' for none), listed with MDIR,
#           hidden and system files too
#   EMULATOR  a command to run the program under (for a cross build)
#   SYSTEM_EMULATOR  the cross build's emulator itself, when EMULATOR is
#           another command (a wrapper); Wine's winepath runs under it
#   CONSOLE_CRLF  ON if the console streams end their lines with CR LF (as
#           on Windows): the expected console output then has CR LF
#   WINE    ON if EMULATOR is Wine: the program sees its own path as the
#           Windows path Wine makes of PROG (Z:\tmp\...), so @PROG@ stands
#           for that
#   MKFS_FAT, MCOPY, MATTRIB, MDIR  the commands of dosfstools and
#           mtools, for the floppy steps
#   PROG_SEEN  the program's path as the program sees it, if neither PROG
#           nor Wine's path (D:\DIRWEAVE.EXE under DOSBox)
#   NAMES_IGNORE_CASE  ON if the program's file system ignores the case of
#           letters in names and writes names its own way (DOS writes them
#           in capitals): FILES and ABSENT then find names in any case
#   RUN_TIMEOUT  seconds the program may run before the case fails (below
#           the test's own TIMEOUT, so that this script still reports)
# Run straight on a POSIX system, the program gets a folder .tmp in WORK as
# its TMPDIR, so that nothing it makes there is outside WORK (and a file
# left there fails the case).
# In ARGS, @WORK@ stands for WORK as the program sees it (under Wine the
# Windows path of WORK).  In the expected console output @PROG@ stands for
# the program as run, @IN@ and @OUT@ for its first two arguments, @MARK@ and
# @TEXT@ for the last two, right-aligned in two columns, @WORK@ for WORK,
# and @LETTERS@ for the six random letters and digits of a new file's name
# (after ".dirweave-").  Names may be in
# any script: the arguments, the files and the console text are UTF-8 (Wine
# runs in a UTF-8 locale for that).
cmake_minimum_required(VERSION 3.20)

foreach(var PROG WORK FIXTURES STATUS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_case: ${var} is not set")
  endif()
endforeach()

set(args "")
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND args "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()

foreach(var SETUP AFTER STDOUT STDERR FILES ABSENT LEAVES ENTRIES
    FLOPPY_ENTRIES EMULATOR SYSTEM_EMULATOR)
  if(DEFINED ${var})
    string(REPLACE "|" ";" ${var} "${${var}}")
  else()
    set(${var} "")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

foreach(step IN LISTS SETUP)
  string(REPLACE ":" ";" parts "${step}")
  list(GET parts 0 op)
  list(GET parts 1 first)
  if(op STREQUAL "copy")
    list(GET parts 2 second)
    configure_file("${FIXTURES}/${first}" "${WORK}/${second}" COPYONLY)
  elseif(op STREQUAL "mkdir")
    file(MAKE_DIRECTORY "${WORK}/${first}")
  elseif(op STREQUAL "symlink")
    list(GET parts 2 second)
    file(CREATE_LINK "${first}" "${WORK}/${second}" SYMBOLIC)
  elseif(op STREQUAL "hardlink")
    list(GET parts 2 second)
    file(CREATE_LINK "${WORK}/${first}" "${WORK}/${second}")
  elseif(op STREQUAL "generate")
    include("${FIXTURES}/${first}")
  elseif(op STREQUAL "floppy")
    execute_process(COMMAND "${MKFS_FAT}" -C "${WORK}/${first}" 360
      OUTPUT_QUIET RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "run_case: ${MKFS_FAT} could not make ${first}")
    endif()
  elseif(op STREQUAL "read_only_on_floppy" OR op STREQUAL "on_floppy")
    list(GET parts 2 fixture)
    list(GET parts 3 name)
    set(image "${WORK}/${first}")
    set(from "${FIXTURES}/${fixture}")
    if(fixture MATCHES "^@WORK@/(.*)")
      set(from "${WORK}/${CMAKE_MATCH_1}")
    endif()
    execute_process(
      COMMAND "${MCOPY}" -m -i "${image}" "${from}" "::${name}"
      COMMAND_ERROR_IS_FATAL ANY)
    if(op STREQUAL "read_only_on_floppy")
      execute_process(COMMAND "${MATTRIB}" -i "${image}" +r "::${name}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  elseif(op STREQUAL "same_date")
    list(GET parts 2 fixture)
    execute_process(
      COMMAND touch -r "${FIXTURES}/${fixture}" "${WORK}/${first}"
      COMMAND_ERROR_IS_FATAL ANY)
  elseif(op STREQUAL "floppy_attributes")
    list(GET parts 2 name)
    list(GET parts 3 flags)
    string(REGEX MATCHALL "[-+][a-z]" flags "${flags}")
    execute_process(COMMAND "${MATTRIB}" -i "${WORK}/${first}" ${flags}
      "::${name}" COMMAND_ERROR_IS_FATAL ANY)
  elseif(op STREQUAL "snapshot")
    list(GET parts 2 second)
    configure_file("${WORK}/${first}" "${WORK}/${second}" COPYONLY)
  elseif(op STREQUAL "twin")
    # file(COPY) keeps the date and time.
    list(GET parts 2 second)
    file(COPY "${WORK}/${first}" DESTINATION "${WORK}/.twin")
    file(RENAME "${WORK}/.twin/${first}" "${WORK}/${second}")
    file(REMOVE_RECURSE "${WORK}/.twin")
  elseif(op STREQUAL "program")
    configure_file("${PROG}" "${WORK}/${first}" COPYONLY)
    set(PROG "${WORK}/${first}")
  else()
    message(FATAL_ERROR "run_case: unknown setup step '${step}'")
  endif()
endforeach()

if(NOT SYSTEM_EMULATOR)
  set(SYSTEM_EMULATOR "${EMULATOR}")
endif()
# Wine reads the command line and the names of files in the locale's
# encoding.
if(WINE)
  set(ENV{LC_ALL} C.UTF-8)
endif()
# The Windows path Wine makes of the Unix path `path`.  winepath only
# looks the name up, so a run of it that Wine fails to start (seen now and
# then, with nothing on its output) is tried again before the case fails.
function(wine_path path out_var)
  foreach(attempt 1 2 3)
    execute_process(
      COMMAND ${SYSTEM_EMULATOR} winepath.exe -w "${path}"
      OUTPUT_VARIABLE seen
      ERROR_VARIABLE winepath_errors
      RESULT_VARIABLE winepath_status)
    string(STRIP "${seen}" seen)
    if(NOT winepath_status AND NOT seen STREQUAL "")
      set(${out_var} "${seen}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "run_case: winepath failed on ${path} "
                      "(status ${winepath_status}): ${winepath_errors}")
endfunction()
# The program's path as the program itself sees it in argument zero, and
# the work folder's.
set(prog_seen "${PROG}")
set(work_seen "${WORK}")
if(DEFINED PROG_SEEN)
  set(prog_seen "${PROG_SEEN}")
elseif(WINE)
  wine_path("${PROG}" prog_seen)
endif()
if(WINE)
  wine_path("${WORK}" work_seen)
endif()
set(seen_args "")
foreach(arg IN LISTS args)
  string(REPLACE "@WORK@" "${work_seen}" arg "${arg}")
  list(APPEND seen_args "${arg}")
endforeach()
set(args "${seen_args}")

# A program that goes wrong must not fill the disk or hang the test run:
# on a POSIX system no file it writes may pass 128 MiB (the largest case
# writes a few megabytes), also through a wrapper or an emulator (but Wine,
# whose server may outlive the case), and no run may take ten minutes.
set(limit "")
if(CMAKE_HOST_UNIX AND NOT WINE)
  set(limit sh -c "ulimit -f 262144 && exec \"$0\" \"$@\"")
endif()
if(CMAKE_HOST_UNIX AND NOT WINE AND NOT CONSOLE_CRLF)
  file(MAKE_DIRECTORY "${WORK}/.tmp")
  set(ENV{TMPDIR} "${WORK}/.tmp")
endif()
if(NOT DEFINED RUN_TIMEOUT)
  set(RUN_TIMEOUT 600)
endif()
# The names under WORK, each as a path relative to it (in lower case where
# the program's file system ignores case).
function(work_names out_var)
  file(GLOB_RECURSE names LIST_DIRECTORIES true RELATIVE "${WORK}"
    "${WORK}/*")
  if(NAMES_IGNORE_CASE)
    string(TOLOWER "${names}" names)
  endif()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
work_names(names_before)

execute_process(
  COMMAND ${limit} ${EMULATOR} "${PROG}" ${args}
  WORKING_DIRECTORY "${WORK}"
  TIMEOUT ${RUN_TIMEOUT}
  OUTPUT_FILE "${WORK}/.stdout"
  ERROR_FILE "${WORK}/.stderr"
  RESULT_VARIABLE status)

if(DEFINED SKIP_STATUS AND "${status}" STREQUAL "${SKIP_STATUS}")
  file(READ "${WORK}/.stderr" why)
  message("SKIPPED: ${why}")
  return()
endif()

work_names(names_after)

# (What the steps below copy out of a disk image is the case's own.)
foreach(step IN LISTS AFTER)
  string(REPLACE ":" ";" parts "${step}")
  list(GET parts 0 op)
  if(op STREQUAL "from_floppy")
    list(GET parts 1 image)
    list(GET parts 2 name)
    list(GET parts 3 file)
    execute_process(
      COMMAND "${MCOPY}" -n -i "${WORK}/${image}" "::${name}" "${WORK}/${file}"
      OUTPUT_QUIET ERROR_QUIET)
  elseif(op STREQUAL "floppy_attributes")
    list(GET parts 1 image)
    list(GET parts 2 name)
    list(GET parts 3 file)
    execute_process(COMMAND "${MATTRIB}" -i "${WORK}/${image}" "::${name}"
      OUTPUT_VARIABLE shown ERROR_QUIET)
    string(REGEX REPLACE "::.*" "" shown "${shown}")
    string(REPLACE " " "" shown "${shown}")
    file(WRITE "${WORK}/${file}" "${shown}\n")
  else()
    message(FATAL_ERROR "run_case: unknown after step '${step}'")
  endif()
endforeach()

set(failures "")

# Pads a setting to two columns, as the program prints it.
function(two_columns value out_var)
  string(LENGTH "${value}" length)
  if(length LESS 2)
    set(value " ${value}")
  endif()
  set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

# Joins the fixture files of `items` and fills in the placeholders.
function(expected_console items out_var)
  set(text "")
  foreach(item IN LISTS items)
    file(READ "${FIXTURES}/${item}" content)
    string(APPEND text "${content}")
  endforeach()
  set(own_args "${args}")
  if(HELPER_ARGS)
    list(SUBLIST args ${HELPER_ARGS} -1 own_args)
  endif()
  list(LENGTH own_args count)
  string(REPLACE "@PROG@" "${prog_seen}" text "${text}")
  string(REPLACE "@WORK@" "${work_seen}" text "${text}")
  if(count EQUAL 4)
    list(GET own_args 0 in)
    list(GET own_args 1 out)
    list(GET own_args 2 mark)
    list(GET own_args 3 txt)
    two_columns("${mark}" mark)
    two_columns("${txt}" txt)
    string(REPLACE "@IN@" "${in}" text "${text}")
    string(REPLACE "@OUT@" "${out}" text "${text}")
    string(REPLACE "@MARK@" "${mark}" text "${text}")
    string(REPLACE "@TEXT@" "${txt}" text "${text}")
  endif()
  if(CONSOLE_CRLF)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Shows a text with its control characters visible.
function(visible text out_var)
  string(REPLACE "\r" "<CR>" text "${text}")
  string(ASCII 7 bell)
  string(REPLACE "${bell}" "<BEL>" text "${text}")
  string(REPLACE "\n" "<LF>\n" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

if(NOT "${status}" STREQUAL "${STATUS}")
  string(APPEND failures "exit status ${status}, expected ${STATUS}\n")
endif()

# qemu-user says on standard error, as a shell would, that a signal ended
# the program with a core dump (SIGQUIT does): that line is the emulator's,
# not the program's.
if(SYSTEM_EMULATOR)
  list(GET SYSTEM_EMULATOR 0 runner)
  get_filename_component(runner "${runner}" NAME)
  file(READ "${WORK}/.stderr" errors)
  if(runner MATCHES "^qemu-" AND errors MATCHES
      "(.*)qemu: uncaught target signal [0-9]+ [(][^)]*[)] - core dumped\n$")
    file(WRITE "${WORK}/.stderr" "${CMAKE_MATCH_1}")
  endif()
endif()

foreach(stream STDOUT STDERR)
  string(TOLOWER "${stream}" name)
  expected_console("${${stream}}" expected)
  # file(READ) turns CR LF into LF, so the bytes are compared in hex.
  file(WRITE "${WORK}/.expected_${name}" "${expected}")
  file(READ "${WORK}/.expected_${name}" expected_bytes HEX)
  file(READ "${WORK}/.${name}" actual_bytes HEX)
  if(expected MATCHES "@LETTERS@")
    # The letters of a new file's name, as the expected text has them.
    file(READ "${WORK}/.${name}" actual)
    string(REGEX REPLACE "[.]dirweave-[0-9a-z][0-9a-z][0-9a-z][0-9a-z][0-9a-z][0-9a-z]"
      ".dirweave-@LETTERS@" actual "${actual}")
    file(WRITE "${WORK}/.${name}_seen" "${actual}")
    file(READ "${WORK}/.${name}_seen" actual_bytes HEX)
  endif()
  if(NOT actual_bytes STREQUAL expected_bytes)
    file(READ "${WORK}/.${name}" actual)
    visible("${expected}" shown_expected)
    visible("${actual}" shown_actual)
    string(APPEND failures "${name} differs:\n--- expected\n${shown_expected}\n--- actual (CR LF shown as <LF>)\n${shown_actual}\n--- actual bytes\n${actual_bytes}\n")
  endif()
endforeach()

# Where the file `name` of WORK is, as the program's file system finds it.
function(work_file name out_var)
  set(path "${WORK}/${name}")
  if(NAMES_IGNORE_CASE AND NOT EXISTS "${path}")
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${WORK}"
    "${WORK}/*")
    string(TOLOWER "${name}" wanted)
    foreach(entry IN LISTS entries)
      string(TOLOWER "${entry}" lower)
      if(lower STREQUAL wanted)
        set(path "${WORK}/${entry}")
        break()
      endif()
    endforeach()
  endif()
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

foreach(pair IN LISTS FILES)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 fixture)
  work_file("${name}" file)
  if(NOT EXISTS "${file}")
    string(APPEND failures "${name} was not written\n")
    continue()
  endif()
  if(fixture MATCHES "^@WORK@/(.*)")
    set(expected_file "${WORK}/${CMAKE_MATCH_1}")
  else()
    set(expected_file "${FIXTURES}/${fixture}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${file}" "${expected_file}"
    RESULT_VARIABLE differs)
  if(differs)
    file(SIZE "${file}" size)
    if(size GREATER 65536)
      set(content "(${size} bytes, too many to show)")
    else()
      file(READ "${file}" content HEX)
    endif()
    string(APPEND failures "${name} differs from ${fixture}; its bytes: ${content}\n")
  endif()
endforeach()

foreach(name IN LISTS ABSENT)
  work_file("${name}" file)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    string(APPEND failures "${name} exists but should not\n")
  endif()
endforeach()

# Nothing new but what the case expects.
set(expected_names .stdout .stderr)
foreach(pair IN LISTS FILES)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(APPEND expected_names "${name}")
endforeach()
if(NAMES_IGNORE_CASE)
  string(TOLOWER "${expected_names}" expected_names)
endif()
foreach(name IN LISTS names_after)
  if(name IN_LIST names_before OR name IN_LIST expected_names)
    continue()
  endif()
  set(left TRUE)
  foreach(pattern IN LISTS LEAVES)
    if(name MATCHES "^(${pattern})$")
      set(left FALSE)
    endif()
  endforeach()
  if(left)
    string(APPEND failures "${name} was left behind\n")
  endif()
endforeach()

# Compares the names `actual` with `expected` ('-' for none), case aside
# where NAMES_IGNORE_CASE says so, in any order.
function(check_entries what expected actual)
  if(expected STREQUAL "-")
    set(expected "")
  endif()
  if(NAMES_IGNORE_CASE)
    string(TOUPPER "${expected}" expected)
    string(TOUPPER "${actual}" actual)
  endif()
  list(SORT expected)
  list(SORT actual)
  if(NOT actual STREQUAL expected)
    string(REPLACE ";" " " expected "${expected}")
    string(REPLACE ";" " " actual "${actual}")
    set(failures "${failures}${what} holds: ${actual}; expected: ${expected}\n"
      PARENT_SCOPE)
  endif()
endfunction()

if(ENTRIES)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${WORK}"
    "${WORK}/*")
  list(FILTER entries EXCLUDE REGEX "^\\.")
  check_entries("the work folder" "${ENTRIES}" "${entries}")
endif()

if(FLOPPY_ENTRIES)
  list(POP_FRONT FLOPPY_ENTRIES image)
  execute_process(COMMAND "${MDIR}" -a -b -i "${WORK}/${image}" ::
    OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
  if(listed)
    string(APPEND failures "${MDIR} could not list ${image}\n")
  endif()
  string(REGEX REPLACE "::/" "" listing "${listing}")
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" listing "${listing}")
  check_entries("${image}" "${FLOPPY_ENTRIES}" "${listing}")
endif()

if(failures)
  message(FATAL_ERROR "program run: ${PROG} ${args}\n${failures}")
endif()
