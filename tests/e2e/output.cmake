# End-to-end tests of how the output is written: a converted listing takes
# the output's place only once it is written whole, and after a failure or
# an interrupt the output's name holds what it held before the run, or
# nothing, with nothing left beside it (run_case.cmake fails a case that
# leaves a name it does not expect).  Included by CMakeLists.txt, whose
# dirweave_e2e() they use.  The old output in these cases is board.lng, a
# listing longer than the new one.
set(converted STATUS 0 STDOUT start.txt finished.txt)
set(in_listing copy:example.dir:in.dir)
set(old_output copy:board.lng:out.lng)

# An output longer than the new listing keeps none of its old bytes.
dirweave_e2e(output_longer_replaced ${converted} SETUP ${in_listing} ${old_output}
  FILES out.lng=example.lng ARGS in.dir out.lng 32 34)

if(UNIX)
  # A symbolic link stays a link, and the file it leads to is written: one
  # there already, one not made yet, and one through a chain of links, each
  # leading on from the folder it is in.
  dirweave_e2e(output_through_symbolic_link ${converted}
    SETUP ${in_listing} copy:board.lng:target.lng symlink:target.lng:out.lng
    FILES target.lng=example.lng ARGS in.dir out.lng 32 34)
  dirweave_e2e(output_through_dangling_link ${converted}
    SETUP ${in_listing} symlink:target.lng:out.lng
    FILES target.lng=example.lng ARGS in.dir out.lng 32 34)
  dirweave_e2e(output_through_chain_of_links ${converted}
    SETUP ${in_listing} mkdir:sub mkdir:real symlink:next.lng:sub/out.lng
      symlink:../real/target.lng:sub/next.lng
    FILES real/target.lng=example.lng ARGS in.dir sub/out.lng 32 34)
  dirweave_e2e(output_link_loop STATUS 1 STDOUT start.txt
    STDERR cant_open_output.txt
    SETUP ${in_listing} symlink:b.lng:a.lng symlink:a.lng:b.lng
    ARGS in.dir a.lng 32 34)
  # The new listing is a new file: another hard link to the old output
  # keeps the old listing.
  dirweave_e2e(output_with_hard_link ${converted}
    SETUP ${in_listing} ${old_output} hardlink:out.lng:other.lng
    FILES out.lng=example.lng other.lng=board.lng
    ARGS in.dir out.lng 32 34)
  # A FIFO is written directly, never replaced.
  set(around sh ${CMAKE_CURRENT_SOURCE_DIR}/around.sh)
  dirweave_e2e(output_is_a_fifo ${converted} SETUP ${in_listing}
    FILES got=example.lng LEAVES out.fifo
    WRAPPER ${around} "mkfifo out.fifo && { cat out.fifo >got & }" "wait"
    ARGS in.dir out.fifo 32 34)
  # Standard input closed: the null device takes its place, and standard
  # output is still the console.
  dirweave_e2e(standard_input_closed ${converted} SETUP ${in_listing}
    FILES out.lng=example.lng
    WRAPPER sh -c "exec \"$0\" \"$@\" <&-"
    ARGS in.dir out.lng 32 34)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A file the program was started with open, reached by a path to the
  # descriptor (as /dev/stdout with "> captured"), is the one the shell
  # opened: written where it is, so another hard link to it sees the
  # listing, and emptied first ("5<>" opens it without emptying it).
  foreach(case
      "standard_output:/dev/stdout:>"
      "descriptor_5:/proc/self/fd/5:5<>")
    string(REPLACE ":" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    list(GET parts 2 redirection)
    # (No console message lands in the listing.)
    set(console "")
    if(NOT path STREQUAL "/dev/stdout")
      set(console start.txt finished.txt)
    endif()
    dirweave_e2e(output_held_open_by_${name} STATUS 0 STDOUT ${console}
      SETUP ${in_listing} copy:board.lng:captured hardlink:captured:also
      FILES captured=example.lng also=example.lng
      WRAPPER sh -c "exec \"$0\" \"$@\" ${redirection}captured"
      ARGS in.dir ${path} 32 34)
  endforeach()

  # A file on another file system with the same inode number as the input
  # is another file: two copies of one ext2 file system, where in.dir has
  # one number on both.
  dirweave_e2e(output_with_input_number_on_other_file_system ${converted}
    SETUP mkdir:disk copy:example.dir:disk/in.dir
    FILES b.after/in.dir=example.lng
    LEAVES a a/.* a[.]img b b/.* b[.]img b[.]after b[.]after/lost[+]found
    WRAPPER sh ${CMAKE_CURRENT_SOURCE_DIR}/two_disks.sh SKIP_STATUS 77
    ARGS a/in.dir b/in.dir 32 34)

  # The old output's modes, and the umask's for a new output.
  dirweave_e2e(output_keeps_modes ${converted} SETUP ${in_listing} ${old_output}
    FILES out.lng=example.lng mode=mode_604.txt LEAVES mode
    WRAPPER ${around} "chmod 604 out.lng" "stat -c %a out.lng >mode"
    ARGS in.dir out.lng 32 34)
  dirweave_e2e(new_output_modes_from_umask ${converted} SETUP ${in_listing}
    FILES out.lng=example.lng mode=mode_640.txt LEAVES mode
    WRAPPER ${around} "umask 027" "stat -c %a out.lng >mode"
    ARGS in.dir out.lng 32 34)
  # Run by root, the old output's owner and group too.
  dirweave_e2e(output_keeps_owner ${converted} SETUP ${in_listing} ${old_output}
    FILES out.lng=example.lng owner=owner_nobody.txt LEAVES owner
    WRAPPER ${around}
      "only_root && chown 65534:65534 out.lng"
      "stat -c %u:%g out.lng >owner"
    SKIP_STATUS 77 ARGS in.dir out.lng 32 34)

  # An output that may not be written, or not replaced, is refused before
  # the conversion, and left as it is: a read-only file (which rename()
  # alone would replace), one in a folder that may not be written, and
  # another user's file in a folder with the sticky bit (as /tmp).  Run as
  # a user whom permissions bind (nobody, when the tests run as root).
  set(unprivileged sh ${CMAKE_CURRENT_SOURCE_DIR}/unprivileged.sh)
  function(output_refused name out setup before after)
    if(out MATCHES "new")
      set(kept ABSENT ${out})
    else()
      set(kept SETUP copy:board.lng:${out} FILES ${out}=board.lng)
    endif()
    dirweave_e2e(output_${name} STATUS 1 STDOUT start.txt
      STDERR cant_open_output.txt SETUP ${in_listing} ${setup} ${kept}
      WRAPPER ${unprivileged} "${before}" "${after}"
      SKIP_STATUS 77 ARGS in.dir ${out} 32 34)
  endfunction()
  output_refused(read_only out.lng "" "chmod 444 out.lng" :)
  output_refused(in_read_only_folder ro/out.lng mkdir:ro
    "chmod 555 ro" "chmod 755 ro")
  output_refused(new_in_read_only_folder ro/new.lng mkdir:ro
    "chmod 555 ro" "chmod 755 ro")
  output_refused(of_another_user_in_sticky_folder tmp/out.lng mkdir:tmp
    "only_root && chown 0:0 tmp tmp/out.lng && chmod 1777 tmp && chmod 666 tmp/out.lng"
    :)

  # A read error, a file size limit and a full disk leave an old output as
  # it was.  (input_read_error and input_without_end: none is made.)
  dirweave_e2e(input_read_error_keeps_old_output STATUS 1 STDOUT start.txt
    STDERR cant_read_input.txt SETUP ${old_output} FILES out.lng=board.lng
    ARGS /proc/self/mem out.lng 32 34)
  dirweave_e2e(file_size_limit_keeps_old_output STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt SETUP ${old_output} FILES out.lng=board.lng
    WRAPPER sh -c "ulimit -f 1024 && exec \"$0\" \"$@\""
    ARGS /dev/zero out.lng 32 34)
  # A file system of 64 KiB that fills: a listing of a megabyte does not
  # fit.  The disk's files are seen afterwards in disk.after.
  set(small_disk sh ${CMAKE_CURRENT_SOURCE_DIR}/small_disk.sh 64k disk)
  dirweave_e2e(full_disk_keeps_old_output STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt
    SETUP generate:entries.cmake mkdir:disk copy:board.lng:disk/out.lng
    FILES disk.after/out.lng=board.lng LEAVES disk[.]after
    WRAPPER ${small_disk} SKIP_STATUS 77
    ARGS entries.dir disk/out.lng 32 34)
  dirweave_e2e(full_disk_leaves_no_output STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt SETUP generate:entries.cmake mkdir:disk
    ABSENT disk.after/out.lng LEAVES disk[.]after
    WRAPPER ${small_disk} SKIP_STATUS 77
    ARGS entries.dir disk/out.lng 32 34)

  # A signal while the program waits for more of its input (a FIFO), after
  # it has written part of the output: the program ends by that signal (as
  # CMake names it), and what it wrote is gone.  SIGKILL cannot be caught:
  # it leaves its file beside the output, named after it.  A signal that
  # the program was started ignoring (as nohup does) stays ignored.
  set(signal_during_read sh ${CMAKE_CURRENT_SOURCE_DIR}/signal_during_read.sh)
  foreach(case
      "interrupt|INT|User interrupt|none"
      "interrupt_keeps_old_output|INT|User interrupt|old"
      "terminate|TERM|Subprocess terminated|old"
      "hang_up|HUP|SIGHUP|old"
      "quit|QUIT|SIGQUIT|old"
      "kill|KILL|Subprocess killed|old")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 signal)
    list(GET parts 2 status)
    list(GET parts 3 output)
    if(output STREQUAL "none")
      set(kept ABSENT out.lng)
    else()
      set(kept SETUP ${old_output} FILES out.lng=board.lng)
    endif()
    set(left in[.]fifo)
    if(signal STREQUAL "KILL")
      list(APPEND left "out[.]lng[.]dirweave-[0-9a-z]+")
    endif()
    dirweave_e2e(signal_${name} STATUS "${status}" STDOUT start.txt
      SETUP generate:entries.cmake ${kept} LEAVES ${left}
      WRAPPER ${signal_during_read} ${signal} entries.dir in.fifo
      ARGS in.fifo out.lng 32 34)
  endforeach()
  dirweave_e2e(signal_ignored_from_start ${converted}
    SETUP generate:entries.cmake ${old_output} FILES out.lng=@WORK@/entries.lng
    LEAVES in[.]fifo
    WRAPPER ${signal_during_read} -i HUP entries.dir in.fifo
    ARGS in.fifo out.lng 32 34)
endif()

if(WIN32)
  # The output is refused as the input by the spellings that Windows takes
  # for one name: a trailing dot, trailing spaces, ".\\", "..\\" back into
  # the folder, and the full path with the drive.  (Other letter case and
  # "sub\\..\\": CMakeLists.txt.)
  foreach(case
      "trailing_dot:in.dir."
      "trailing_spaces:in.dir  "
      "dot:.\\in.dir"
      "dot_dot:..\\output_is_input_by_windows_spelling_dot_dot\\in.dir"
      "drive:@WORK@\\in.dir")
    string(FIND "${case}" ":" colon)
    string(SUBSTRING "${case}" 0 ${colon} name)
    math(EXPR colon "${colon} + 1")
    string(SUBSTRING "${case}" ${colon} -1 path)
    dirweave_e2e(output_is_input_by_windows_spelling_${name} STATUS 1
      STDOUT start.txt STDERR output_over_input.txt SETUP ${in_listing}
      FILES in.dir=example.dir ARGS in.dir "${path}" 32 34)
  endforeach()
  # A device is written directly: no file is made.
  dirweave_e2e(output_is_the_windows_null_device ${converted} SETUP ${in_listing}
    FILES in.dir=example.dir ARGS in.dir NUL 32 34)
  # The spellings name the output where the listing goes, too: the trailing
  # dot is no part of the name.
  dirweave_e2e(new_output_named_with_trailing_dot ${converted} SETUP ${in_listing}
    FILES out.lng=example.lng ARGS in.dir out.lng. 32 34)
endif()

if("-DWINE=ON" IN_LIST dirweave_e2e_platform)
  # Under Wine: a read error (the Unix file /proc/self/mem, through the
  # drive Z: that Wine gives the Unix root) and Ctrl-C (Wine makes SIGINT
  # Ctrl-C), with an old output and without.
  set(signal_during_read sh ${CMAKE_CURRENT_SOURCE_DIR}/signal_during_read.sh)
  dirweave_e2e(input_read_error_keeps_old_output STATUS 1 STDOUT start.txt
    STDERR cant_read_input.txt SETUP ${old_output} FILES out.lng=board.lng
    ARGS Z:\\proc\\self\\mem out.lng 32 34)
  dirweave_e2e(input_read_error_leaves_no_output STATUS 1 STDOUT start.txt
    STDERR cant_read_input.txt ABSENT out.lng
    ARGS Z:\\proc\\self\\mem out.lng 32 34)
  dirweave_e2e(ctrl_c_keeps_old_output STATUS 1 STDOUT start.txt
    SETUP generate:entries.cmake ${old_output} FILES out.lng=board.lng
    LEAVES in[.]fifo
    WRAPPER ${signal_during_read} INT entries.dir in.fifo
      ${CMAKE_CROSSCOMPILING_EMULATOR}
    ARGS in.fifo out.lng 32 34)
  dirweave_e2e(ctrl_c_leaves_no_output STATUS 1 STDOUT start.txt
    SETUP generate:entries.cmake ABSENT out.lng LEAVES in[.]fifo
    WRAPPER ${signal_during_read} INT entries.dir in.fifo
      ${CMAKE_CROSSCOMPILING_EMULATOR}
    ARGS in.fifo out.lng 32 34)
  set(around sh ${CMAKE_CURRENT_SOURCE_DIR}/around.sh)
  # Wine shows a Unix symbolic link as the file it leads to: that file is
  # written, and the link stays.
  dirweave_e2e(output_through_symbolic_link ${converted}
    SETUP ${in_listing} copy:board.lng:target.lng symlink:target.lng:out.lng
    FILES target.lng=example.lng ARGS in.dir out.lng 32 34)
  # The old output's hidden attribute (Wine's attrib shows it in column 5).
  set(attrib ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c attrib)
  string(REPLACE ";" " " attrib "${attrib}")
  dirweave_e2e(output_keeps_hidden_attribute ${converted}
    SETUP ${in_listing} ${old_output}
    FILES out.lng=example.lng flags=attributes_hidden.txt
    LEAVES attributes flags
    WRAPPER ${around} "${attrib} +h out.lng >/dev/null 2>&1"
      "${attrib} out.lng >attributes 2>&1 && cut -c1-5 attributes >flags"
      ${CMAKE_CROSSCOMPILING_EMULATOR}
    ARGS in.dir out.lng 32 34)
endif()

if(WIN32)
  # Another program holds the old output open without letting it be
  # replaced: refused before the conversion, and left as it was.
  add_executable(dirweave_hold_open windows/hold_open.cc)
  target_compile_options(dirweave_hold_open PRIVATE ${dirweave_warnings})
  set_target_properties(dirweave_hold_open PROPERTIES
    OUTPUT_NAME hold_open RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:dirweave>)
  target_link_options(dirweave_hold_open PRIVATE -municode)
  add_dependencies(dirweave dirweave_hold_open)
  dirweave_e2e(output_held_by_another_program STATUS 1 STDOUT start.txt
    STDERR cant_open_output.txt SETUP ${in_listing} ${old_output}
    FILES out.lng=board.lng
    WRAPPER ${CMAKE_CROSSCOMPILING_EMULATOR}
      $<TARGET_FILE:dirweave_hold_open> out.lng
    ARGS in.dir out.lng 32 34)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR
   "-DWINE=ON" IN_LIST dirweave_e2e_platform)
  # A file left by SIGKILL does not stand in the way of the next run: a
  # first run is killed while it reads, and leaves one; a second converts.
  set(run_to_kill ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:dirweave>)
  string(REPLACE ";" " " run_to_kill "${run_to_kill}")
  dirweave_e2e(run_after_kill ${converted}
    SETUP generate:entries.cmake ${old_output}
    FILES out.lng=@WORK@/entries.lng left=one.txt
    LEAVES in[.]fifo "out[.]lng[.]dirweave-[0-9a-z]+" left
    WRAPPER sh ${CMAKE_CURRENT_SOURCE_DIR}/around.sh
      "sh ${CMAKE_CURRENT_SOURCE_DIR}/signal_during_read.sh KILL entries.dir in.fifo ${run_to_kill} in.fifo out.lng 32 34 >/dev/null 2>&1"
      "set -- out.lng.dirweave-* && [ -f \"$1\" ] && echo $# >left"
      ${CMAKE_CROSSCOMPILING_EMULATOR}
    ARGS entries.dir out.lng 32 34)
endif()
