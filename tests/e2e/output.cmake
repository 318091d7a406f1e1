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
  # A hard-linked output is written in place: every name of it gets the
  # new listing.
  dirweave_e2e(output_with_hard_link ${converted}
    SETUP ${in_listing} ${old_output} hardlink:out.lng:other.lng
    FILES out.lng=example.lng other.lng=example.lng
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
  # opened: written where it is, the same file (its inode number the same
  # afterwards), so another hard link to it sees the listing, and emptied
  # first ("5<>" opens it without emptying it, and an empty listing leaves
  # none of the old one).
  foreach(case
      "standard_output:/dev/stdout:>:example"
      "descriptor_5:/proc/self/fd/5:5<>:example"
      "descriptor_5_empty_listing:/proc/self/fd/5:5<>:empty")
    string(REPLACE ":" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    list(GET parts 2 redirection)
    list(GET parts 3 listing)
    # (No console message lands in the listing.)
    set(console "")
    if(NOT path STREQUAL "/dev/stdout")
      set(console start.txt finished.txt)
    endif()
    set(input copy:example.dir:in.dir)
    set(expected example.lng)
    if(listing STREQUAL "empty")
      set(input copy:empty.txt:in.dir)
      set(expected empty.txt)
    endif()
    dirweave_e2e(output_held_open_by_${name} STATUS 0 STDOUT ${console}
      SETUP ${input} copy:board.lng:captured hardlink:captured:also
      FILES captured=${expected} also=${expected}
        inode.after=@WORK@/inode.before
      LEAVES inode[.]before
      WRAPPER ${around} "stat -c %i captured >inode.before"
        "stat -c %i captured >inode.after"
        sh -c "exec \"$0\" \"$@\" ${redirection}captured"
      ARGS in.dir ${path} 32 34)
  endforeach()
  # One of one link, too: still the same file.
  dirweave_e2e(output_held_open_of_one_link STATUS 0
    STDOUT start.txt finished.txt SETUP ${in_listing} copy:board.lng:captured
    FILES captured=example.lng inode.after=@WORK@/inode.before
    LEAVES inode[.]before
    WRAPPER ${around} "stat -c %i captured >inode.before"
      "stat -c %i captured >inode.after"
      sh -c "exec \"$0\" \"$@\" 5<>captured"
    ARGS in.dir /proc/self/fd/5 32 34)

  # A symbolic link whose target is as long as the system takes (4095
  # bytes), or at the lengths where a buffer might end (256 and 512), leads
  # to its whole target: "./" again and again, then the name.
  foreach(case "256|123|target.lng" "512|251|target.lng" "4095|2042|target_.lng")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 length)
    list(GET parts 1 dots)
    list(GET parts 2 target)
    dirweave_e2e(output_through_link_of_${length}_bytes ${converted}
      SETUP ${in_listing}
      FILES ${target}=example.lng length=@WORK@/length.expected
      LEAVES out[.]lng length[.]expected
      WRAPPER ${around}
        "ln -s \"$(printf './%.0s' $(seq ${dots}))${target}\" out.lng && echo ${length} >length.expected"
        "stat -c %s out.lng >length"
      ARGS in.dir out.lng 32 34)
  endforeach()

  # An output in the root folder: the new file is made there, and renamed
  # over an old output, as in any other folder.  (Run as root, with a
  # folder of the case's own as the root.)
  foreach(output new old)
    set(old "")
    if(output STREQUAL "old")
      set(old copy:board.lng:root/out.lng)
    endif()
    dirweave_e2e(${output}_output_in_root_folder ${converted}
      SETUP mkdir:root/sub copy:example.dir:root/in.dir ${old}
      FILES root/out.lng=example.lng
      WRAPPER sh ${CMAKE_CURRENT_SOURCE_DIR}/in_root_folder.sh SKIP_STATUS 77
      ARGS /in.dir /out.lng 32 34)
  endforeach()

  # A name of 255 bytes, the most a file system takes, is written (its
  # new file's name cut to fit), with an old output or without; one of 256
  # is refused.
  string(REPEAT "n" 255 longest)
  dirweave_e2e(output_name_of_255_bytes ${converted} SETUP ${in_listing}
    FILES ${longest}=example.lng ARGS in.dir ${longest} 32 34)
  dirweave_e2e(old_output_name_of_255_bytes ${converted}
    SETUP ${in_listing} copy:board.lng:${longest}
    FILES ${longest}=example.lng ARGS in.dir ${longest} 32 34)
  dirweave_e2e(output_name_of_256_bytes STATUS 1 STDOUT start.txt
    STDERR cant_open_output.txt ${in} FILES in.dir=example.dir
    ARGS in.dir ${longest}n 32 34)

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

  # The old output stays the file it was, but for its content: its mode
  # (set-user-ID, set-group-ID and sticky bits too), owner, group, links,
  # ACL and extended attributes, run by root and by a user whom
  # permissions bind (nobody, when the tests run as root; its file).
  set(unprivileged sh ${CMAKE_CURRENT_SOURCE_DIR}/unprivileged.sh)
  set(acl "needs setfacl getfattr && chmod 640 out.lng && setfacl -m u:nobody:rw out.lng")
  set(attribute "needs setfattr getfattr && setfattr -n user.test -v hello out.lng")
  foreach(case
      "acl|${acl}"
      "attribute|${attribute}"
      "acl_and_attribute|${acl} && ${attribute}"
      "set_user_id|chmod 4755 out.lng"
      "set_group_id|chmod 2750 out.lng"
      "sticky_bit|chmod 1640 out.lng"
      "every_mode_bit|chmod 7777 out.lng"
      "hard_link|ln out.lng other.lng"
      "set_user_id_hard_link|chmod 4755 out.lng && ln out.lng other.lng"
      "acl_hard_link|${acl} && ln out.lng other.lng"
      "in_folder_with_default_acl|needs setfacl && setfacl -d -m u:nobody:rw .")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 before)
    # A file of one link is replaced by the new one, which took all of it;
    # a hard-linked one is written in place.
    set(how replaced.txt)
    set(also "")
    if(name MATCHES "hard_link")
      set(how in_place.txt)
      set(also other.lng=example.lng)
    endif()
    # (A new file there would have an ACL that the old one has not.)
    if(name MATCHES "default_acl")
      set(how in_place.txt)
    endif()
    foreach(runner around unprivileged)
      dirweave_e2e(output_keeps_${name}_${runner} ${converted}
        SETUP ${in_listing} ${old_output}
        FILES out.lng=example.lng ${also} metadata.after=@WORK@/metadata.before
          how=${how}
        LEAVES metadata[.]before inode
        WRAPPER sh ${CMAKE_CURRENT_SOURCE_DIR}/${runner}.sh
          "needs getfattr && ${before} && metadata out.lng >metadata.before && inode out.lng >inode"
          "metadata out.lng >metadata.after && how_written inode out.lng >how"
        SKIP_STATUS 77 ARGS in.dir out.lng 32 34)
    endforeach()
  endforeach()

  # An output that may not be written is refused before the conversion,
  # and left as it is: a read-only file (which rename() alone would
  # replace), and a new one in a folder that may not be written.  Run as a
  # user whom permissions bind.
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
  output_refused(new_in_read_only_folder ro/new.lng mkdir:ro
    "chmod 555 ro" "chmod 755 ro")
  # An output that may be written but not replaced is written in place,
  # and stays the file it was: one in a folder that may not be written
  # (its new file made in TMPDIR, and removed), and one in a folder with
  # the sticky bit (as /tmp) by each of its owners: the user's own, the
  # folder owner's, another user's and root's (uid 1 is the other user).
  # (The user's own is replaced, as it may be.)
  foreach(case
      "in_read_only_folder|ro|chmod 555 ro|chmod 755 ro|in_place"
      "users_own_in_sticky_folder|tmp|only_root && chown 0:0 tmp && chmod 1777 tmp|:|replaced"
      "folder_owners_in_sticky_folder|tmp|only_root && chmod 1777 tmp && chown 0:0 tmp/out.lng|:|in_place"
      "of_another_user_in_sticky_folder|tmp|only_root && chown 0:0 tmp && chmod 1777 tmp && chown 1:1 tmp/out.lng|:|in_place"
      "roots_in_sticky_folder|tmp|only_root && chown 0:0 tmp tmp/out.lng && chmod 1777 tmp|:|in_place")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 folder)
    list(GET parts 2 before)
    list(GET parts 3 after)
    list(GET parts 4 how)
    dirweave_e2e(output_written_${name} ${converted}
      SETUP ${in_listing} mkdir:${folder} copy:board.lng:${folder}/out.lng
      FILES ${folder}/out.lng=example.lng metadata.after=@WORK@/metadata.before
        how=${how}.txt
      LEAVES metadata[.]before inode
      WRAPPER ${unprivileged}
        "${before} && chmod 666 ${folder}/out.lng && metadata ${folder}/out.lng >metadata.before && inode ${folder}/out.lng >inode"
        "${after} && metadata ${folder}/out.lng >metadata.after && how_written inode ${folder}/out.lng >how"
      SKIP_STATUS 77 ARGS in.dir ${folder}/out.lng 32 34)
  endforeach()

  # A file bind-mounted on the output (as a file is given to a container)
  # is written in place, through the mount: the file under it is left as it
  # was.  On a file system that fills, the copy into it fails part way:
  # the finished listing is kept beside the output, under the name the
  # message gives.  (As root, in a mount namespace of the case's own.)
  set(bind_mount sh ${CMAKE_CURRENT_SOURCE_DIR}/bind_mount.sh)
  dirweave_e2e(output_bind_mounted ${converted} SETUP ${in_listing} ${old_output}
    FILES out.lng=board.lng disk.after/out.lng=example.lng
    LEAVES disk disk/out.lng disk[.]after
    WRAPPER ${bind_mount} - out.lng SKIP_STATUS 77
    ARGS in.dir out.lng 32 34)
  dirweave_e2e(output_bind_mounted_on_full_disk STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt kept_beside.txt
    SETUP generate:entries.cmake copy:example.lng:out.lng
    FILES out.lng=example.lng kept=@WORK@/entries.lng
    LEAVES disk disk/out.lng disk[.]after disk[.]after/out.lng
      "out[.]lng[.]dirweave-[0-9a-z]+"
    WRAPPER ${bind_mount} 64k out.lng SKIP_STATUS 77
    ARGS entries.dir out.lng 32 34)

  # What a real system does now and then, made to happen at a chosen call
  # by the test double interpose.cc (see interposed.sh), in
  # dirweave_dynamic: the program's own objects linked with the shared C
  # library, where the double can stand between them (the dynamic loader
  # puts it there; a static program has none).  Every case run through
  # interposed.sh runs it (see dirweave_e2e), and interposed.sh refuses to
  # run a case whose program does not have the double.
  add_library(dirweave_interpose MODULE interpose.cc)
  add_executable(dirweave_dynamic $<TARGET_OBJECTS:dirweave_main>)
  target_link_libraries(dirweave_dynamic PRIVATE dirweave_core)
  target_link_options(dirweave_dynamic PRIVATE ${dirweave_dynamic_link})
  # Each program is linked as the top CMakeLists.txt chose: the program
  # itself a static PIE where the toolchain makes one, dirweave_dynamic
  # never.
  if(DIRWEAVE_LINKED_STATICALLY)
    set(linked static-pie)
  else()
    set(linked dynamic)
  endif()
  if(CMAKE_READELF)
    foreach(case "dirweave|${linked}" "dirweave_dynamic|dynamic")
      string(REPLACE "|" ";" parts "${case}")
      list(GET parts 0 target)
      list(GET parts 1 kind)
      add_test(NAME linked.${target}
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/linked.sh ${CMAKE_READELF}
          $<TARGET_FILE:${target}> ${kind})
      set_tests_properties(linked.${target} PROPERTIES
        TIMEOUT ${dirweave_e2e_timeout})
    endforeach()
    # And every end-to-end case but those through interposed.sh runs the
    # program itself, as this one, which checks it first, does.
    dirweave_e2e(example_by_the_program_shipped STATUS 0 STDOUT example.stdout
      SETUP copy:example.dir:example.dir FILES example.lng=example.lng
      WRAPPER sh ${CMAKE_CURRENT_SOURCE_DIR}/linked.sh ${CMAKE_READELF} --run
        ${linked}
      ARGS example.dir example.lng 32 34)
  else()
    message(WARNING "readelf not found: how the programs are linked is not "
      "checked")
  endif()
  target_compile_options(dirweave_interpose PRIVATE ${dirweave_warnings}
    -fno-sanitize=all)
  target_link_libraries(dirweave_interpose PRIVATE ${CMAKE_DL_LIBS})
  set(interposed sh ${CMAKE_CURRENT_SOURCE_DIR}/interposed.sh
    $<TARGET_FILE:dirweave_interpose>)
  set(new_files "out[.]lng[.]dirweave-[0-9a-z]+")
  # Another process's symbolic link under the name of the new file, made
  # just before the program makes it, is never followed: the program takes
  # another name (and another, in a folder crowded with them, up to the
  # hundredth), and the link stays as it was, leading nowhere.  After a
  # hundred, an old output is written in place from a new file in TMPDIR;
  # a new one cannot be made.
  foreach(case
      "raced_by_link|1|old"
      "new_raced_by_link|1|new"
      "in_crowded_folder|99|old"
      "new_in_crowded_folder|99|new"
      "in_full_folder|100|old")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 count)
    list(GET parts 2 output)
    set(old "")
    if(output STREQUAL "old")
      set(old ${old_output})
    endif()
    dirweave_e2e(output_${name} ${converted} SETUP ${in_listing} ${old}
      FILES out.lng=example.lng ABSENT planted LEAVES ${new_files}
      WRAPPER ${interposed} link_at_new_file=${count}
      ARGS in.dir out.lng 32 34)
  endforeach()
  dirweave_e2e(output_new_in_folder_full_of_links STATUS 1 STDOUT start.txt
    STDERR cant_open_output.txt SETUP ${in_listing}
    ABSENT out.lng planted LEAVES ${new_files}
    WRAPPER ${interposed} link_at_new_file=100
    ARGS in.dir out.lng 32 34)
  # Short writes, as to a pipe: each write goes on where the last ended.
  dirweave_e2e(short_writes ${converted} SETUP ${in_listing} ${old_output}
    FILES out.lng=example.lng WRAPPER ${interposed} short_writes
    ARGS in.dir out.lng 32 34)
  dirweave_e2e(short_writes_in_place ${converted}
    SETUP ${in_listing} ${old_output} hardlink:out.lng:other.lng
    FILES out.lng=example.lng other.lng=example.lng
    WRAPPER ${interposed} short_writes ARGS in.dir out.lng 32 34)
  dirweave_e2e(short_writes_to_pipe STATUS 0 ${in}
    FILES captured=example_on_stdout.txt LEAVES .status
    WRAPPER sh ${CMAKE_CURRENT_SOURCE_DIR}/through_pipe.sh "cat >captured"
      ${interposed} short_writes
    ARGS in.dir /dev/stdout 32 34)
  # A write error reported only by close() (as NFS may): the old output is
  # kept, and the new file removed; or, once the listing is copied into the
  # old output (a hard-linked one), the finished listing kept and named.
  dirweave_e2e(failed_close_keeps_old_output STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt SETUP ${in_listing} ${old_output}
    FILES out.lng=board.lng WRAPPER ${interposed} close_fails
    ARGS in.dir out.lng 32 34)
  # (The same when the listing cannot be read back; and in a folder, whose
  # name the message gives too.)
  set(keep_copy "set -- out.lng.dirweave-* && cp \"$1\" kept && stat -c %a \"$1\" >kept.mode")
  dirweave_e2e(failed_close_of_output_keeps_listing STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt kept_beside.txt
    SETUP ${in_listing} ${old_output} hardlink:out.lng:other.lng
    FILES kept=example.lng kept.mode=mode_600.txt
    LEAVES ${new_files} out[.]lng other[.]lng
    WRAPPER ${around} : "${keep_copy}" ${interposed} close_of_output_fails
    ARGS in.dir out.lng 32 34)
  dirweave_e2e(failed_read_back_keeps_listing STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt kept_in_folder.txt
    SETUP ${in_listing} mkdir:sub copy:board.lng:sub/out.lng
      hardlink:sub/out.lng:other.lng
    FILES kept=example.lng kept.mode=mode_600.txt sub/out.lng=board.lng
      other.lng=board.lng
    LEAVES "sub/${new_files}" sub/out[.]lng other[.]lng
    WRAPPER ${around} : "cd sub && ${keep_copy} && mv kept kept.mode .."
      ${interposed} read_fails
    ARGS in.dir sub/out.lng 32 34)
  # Signals at the moments that matter: the moment the new file is made
  # (held until it is known, then removed), a second signal while the
  # first one's handler runs (held until the process has ended by the
  # first), and one while the listing is copied into the old output (the
  # new file, then the one whole copy, kept and named: around.sh gives
  # the shell's status of a process ended by SIGINT, 130).
  dirweave_e2e(signal_as_new_file_is_made STATUS "Subprocess terminated"
    STDOUT start.txt SETUP ${in_listing} ${old_output} FILES out.lng=board.lng
    WRAPPER ${interposed} signal_at_new_file ARGS in.dir out.lng 32 34)
  dirweave_e2e(signal_during_signal_handler STATUS "Subprocess terminated"
    STDOUT start.txt SETUP ${in_listing} ${old_output} FILES out.lng=board.lng
    WRAPPER ${interposed} signal_in_handler ARGS in.dir out.lng 32 34)
  dirweave_e2e(signal_while_copied_into_output STATUS 130
    STDOUT start.txt STDERR kept_beside.txt
    SETUP ${in_listing} ${old_output} hardlink:out.lng:other.lng
    FILES kept=example.lng kept.mode=mode_600.txt
    LEAVES ${new_files} out[.]lng other[.]lng
    WRAPPER ${around} : "${keep_copy}" ${interposed} signal_in_place
    ARGS in.dir out.lng 32 34)
  # An output that appears after the program found none there has not
  # been checked: it is left as it is.
  dirweave_e2e(output_appearing_is_left STATUS 1 STDOUT start.txt
    STDERR cant_open_output.txt SETUP ${in_listing} FILES out.lng=appeared.txt
    WRAPPER ${interposed} output_appears ARGS in.dir out.lng 32 34)
  # A signal the moment the new file has been renamed over the output,
  # with another process's file already under the new file's old name:
  # the run ends by the signal, the output holds the new listing, and the
  # other file is not removed (the rename is made with the signals held,
  # so that the handler knows the new file is gone).
  dirweave_e2e(signal_after_rename STATUS 130 STDOUT start.txt
    SETUP ${in_listing} ${old_output}
    FILES out.lng=example.lng theirs=appeared.txt LEAVES ${new_files}
    WRAPPER ${around} : "cat out.lng.dirweave-* >theirs"
      ${interposed} signal_after_rename
    ARGS in.dir out.lng 32 34)
  # The same once the listing is copied into the old output (a
  # hard-linked one) and the new file removed: the run ends by the signal
  # with the new listing in place, and no message names a file that is
  # no longer there.
  dirweave_e2e(signal_after_new_file_removed STATUS 130 STDOUT start.txt
    SETUP ${in_listing} ${old_output} hardlink:out.lng:other.lng
    FILES out.lng=example.lng other.lng=example.lng
    WRAPPER ${around} : : ${interposed} signal_after_removal
    ARGS in.dir out.lng 32 34)
  # A new output whose name a folder takes while the listing is written:
  # the listing cannot be put there, which is a failure, and the new file
  # is removed.
  dirweave_e2e(new_output_taken_by_a_folder_leaves_nothing STATUS 1
    STDOUT start.txt STDERR cant_write_output.txt SETUP ${in_listing}
    LEAVES out[.]lng WRAPPER ${interposed} output_taken_by_folder
    ARGS in.dir out.lng 32 34)
  # Writes that write nothing (as a device that takes no more), into the
  # new file and, for a hard-linked output, into the output itself; and a
  # cut to the listing's length that fails after the copy into it: each a
  # write error, not a run without end nor a success, and the old output,
  # or the whole listing kept beside it, is left.
  dirweave_e2e(writes_of_nothing_keep_old_output STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt SETUP ${in_listing} ${old_output}
    FILES out.lng=board.lng WRAPPER ${interposed} writes_nothing
    ARGS in.dir out.lng 32 34)
  foreach(event pwrites_nothing truncate_fails)
    dirweave_e2e(${event}_in_place_keeps_listing STATUS 1 STDOUT start.txt
      STDERR cant_write_output.txt kept_beside.txt
      SETUP ${in_listing} ${old_output} hardlink:out.lng:other.lng
      FILES kept=example.lng kept.mode=mode_600.txt
      LEAVES ${new_files} out[.]lng other[.]lng
      WRAPPER ${around} : "${keep_copy}" ${interposed} ${event}
      ARGS in.dir out.lng 32 34)
  endforeach()
  # What the file system reports of the output and the new file, against
  # what it keeps (run by root):
  # - a change of owner or mode reported as made and none kept: the new
  #   file is seen not to be the old one, and the output, another user's
  #   (or group's) file, or one with the set-user-ID bit, is written in
  #   place and keeps what it was; where the owner can be given, root
  #   replaces another user's file;
  # - extended attributes: none at all (ENOTSUP, a file system that keeps
  #   none), so the new file is the old one but for its content and
  #   replaces it; and attributes that cannot be listed, or that read back
  #   with another value or length than they were given, so that the new
  #   file is not the old one: the output is written in place and keeps
  #   them.
  # Each case: the test's name, the double's event, the output made before
  # the run, and how it is written.
  foreach(case
      "owner_ignored|owner_ignored|only_root && chown 65534:0 out.lng|in_place"
      "group_ignored|owner_ignored|only_root && chown 0:65534 out.lng|in_place"
      "mode_ignored|mode_ignored|chmod 4755 out.lng|in_place"
      "owner_given|none|only_root && chown 65534:65534 out.lng|replaced"
      "attributes_unlisted|attributes_unlisted|chmod 640 out.lng|replaced"
      "attributes_unreadable|attributes_unreadable|${attribute}|in_place"
      "attributes_changed_on_read_back|attribute_changed|${attribute}|in_place"
      "attributes_lengthened_on_read_back|attribute_lengthened|${attribute}|in_place")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 event)
    list(GET parts 2 before)
    list(GET parts 3 how)
    dirweave_e2e(output_${name} ${converted}
      SETUP ${in_listing} ${old_output}
      FILES out.lng=example.lng metadata.after=@WORK@/metadata.before
        how=${how}.txt
      LEAVES metadata[.]before inode
      WRAPPER ${around}
        "needs getfattr && ${before} && metadata out.lng >metadata.before && inode out.lng >inode"
        "metadata out.lng >metadata.after && how_written inode out.lng >how"
        ${interposed} ${event}
      SKIP_STATUS 77 ARGS in.dir out.lng 32 34)
  endforeach()
  # Without /proc (as on a system that has none), a file the program was
  # started with open is found among its descriptors all the same, and
  # written where it is: the same file afterwards.
  dirweave_e2e(output_held_open_without_proc ${converted}
    SETUP ${in_listing} copy:board.lng:captured
    FILES captured=example.lng inode.after=@WORK@/inode.before
    LEAVES inode[.]before
    WRAPPER ${around} "stat -c %i captured >inode.before && exec 5<>captured"
      "stat -c %i captured >inode.after"
      sh ${CMAKE_CURRENT_SOURCE_DIR}/without_proc.sh
    SKIP_STATUS 77 ARGS in.dir captured 32 34)
  # A link that cannot be read (lstat fails, as on a failing disk) is not
  # taken for the end of the links: its own name is no output, and the
  # file it leads to is not written directly either.  Refused, and left
  # as it was.
  dirweave_e2e(output_link_unreadable STATUS 1 STDOUT start.txt
    STDERR cant_open_output.txt
    SETUP ${in_listing} copy:board.lng:target.lng symlink:target.lng:out.lng
    FILES target.lng=board.lng WRAPPER ${interposed} lstat_fails
    ARGS in.dir out.lng 32 34)
  # A removed file that another process holds open, reached through
  # /proc by a link: it has no name to be replaced under, so it is written
  # directly, and no new file is needed (none can be made here).  (The
  # holder has the file open before it is removed.)
  dirweave_e2e(output_removed_held_by_another_process ${converted}
    SETUP ${in_listing} copy:board.lng:held FILES got=example.lng
    LEAVES out[.]lng holder
    WRAPPER ${around}
      "{ sleep 20 5<>held >/dev/null 2>&1 & } && echo $! >holder && until [ -e /proc/$(cat holder)/fd/5 ]; do sleep 0.01; done && rm held && ln -s /proc/$(cat holder)/fd/5 out.lng"
      "cat out.lng >got && kill $(cat holder)"
      ${interposed} new_file_refused
    ARGS in.dir out.lng 32 34)
  # An attribute that the new file cannot take (security.*, which only
  # root may set) on an output whose ACL gives its group nothing (so the
  # mode's group bits show the ACL's mask, rw): written in place, and when
  # that fails, the new file kept is its owner's alone, not open to the
  # group at the mask's bits.  (Run as a user whom permissions bind.)
  dirweave_e2e(output_attribute_refused_keeps_listing_private STATUS 1
    STDOUT start.txt STDERR cant_write_output.txt kept_beside.txt
    SETUP ${in_listing} ${old_output}
    FILES kept=example.lng kept.mode=mode_600.txt
    LEAVES ${new_files}
    WRAPPER ${unprivileged}
      "only_root && needs setfacl setfattr && chmod 600 out.lng && setfacl -m u:1:rw out.lng && setfattr -n security.dirweave -v x out.lng"
      "${keep_copy}"
      /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/interposed.sh
      $<TARGET_FILE:dirweave_interpose> close_of_output_fails
    SKIP_STATUS 77 ARGS in.dir out.lng 32 34)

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

  # An output in a folder that may not be written, on a file system that
  # fills: its new file is made in TMPDIR, and the copy into the output
  # fails part way; the finished listing is kept there, under the name the
  # message gives.  (Run as a user whom permissions bind.)
  dirweave_e2e(output_in_read_only_folder_on_full_disk STATUS 1
    STDOUT start.txt STDERR cant_write_output.txt kept_in_temporary_folder.txt
    SETUP generate:entries.cmake mkdir:disk copy:board.lng:disk/out.lng
    FILES kept=@WORK@/entries.lng kept.mode=mode_600.txt
    LEAVES disk[.]after disk[.]after/out[.]lng "[.]tmp/${new_files}"
    WRAPPER ${small_disk} ${unprivileged} "chmod 555 disk"
      "chmod 755 disk && set -- .tmp/out.lng.dirweave-* && cp \"$1\" kept && stat -c %a \"$1\" >kept.mode"
    SKIP_STATUS 77 ARGS entries.dir disk/out.lng 32 34)

  # The same folder with TMPDIR set but empty: the new file is made in
  # /tmp (one of the case's own), and removed once the listing is in
  # place.  (Run as a user whom permissions bind.)
  dirweave_e2e(output_in_read_only_folder_with_empty_tmpdir ${converted}
    SETUP ${in_listing} mkdir:ro copy:board.lng:ro/out.lng
    FILES ro/out.lng=example.lng tmp.after=empty.txt
    WRAPPER sh ${CMAKE_CURRENT_SOURCE_DIR}/private_tmp.sh ${unprivileged}
      "chmod 555 ro" "chmod 755 ro"
    SKIP_STATUS 77 ARGS in.dir ro/out.lng 32 34)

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
      "alarm|ALRM|SIGALRM|old"
      "user_1|USR1|SIGUSR1|old"
      "user_2|USR2|SIGUSR2|old"
      "processor_time|XCPU|SIGXCPU|old"
      "virtual_timer|VTALRM|SIGVTALRM|old"
      "profiling_timer|PROF|SIGPROF|none"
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
  # A read-only output (attrib +r) is refused and left as it was, also when
  # Wine runs as root and would write it.
  dirweave_e2e(output_read_only_attribute_refused STATUS 1 STDOUT start.txt
    STDERR cant_open_output.txt SETUP ${in_listing} ${old_output}
    FILES out.lng=board.lng
    WRAPPER ${around} "${attrib} +r out.lng >/dev/null 2>&1"
      "chmod u+w out.lng" ${CMAKE_CROSSCOMPILING_EMULATOR}
    ARGS in.dir out.lng 32 34)
  # Hidden and system together (column 2 shows system).
  dirweave_e2e(output_keeps_hidden_and_system_attributes ${converted}
    SETUP ${in_listing} ${old_output}
    FILES out.lng=example.lng flags=attributes_hidden_system.txt
    LEAVES attributes flags
    WRAPPER ${around}
      "${attrib} +h out.lng >/dev/null 2>&1 && ${attrib} +s out.lng >/dev/null 2>&1"
      "${attrib} out.lng >attributes 2>&1 && cut -c1-5 attributes >flags"
      ${CMAKE_CROSSCOMPILING_EMULATOR}
    ARGS in.dir out.lng 32 34)
  # A hard-linked output is written in place, so that each of its names
  # shows the new listing: a link made on the Unix side, and one made by
  # CreateHardLinkW (cmd's mklink /H).
  dirweave_e2e(output_with_hard_link_written_in_place ${converted}
    SETUP ${in_listing} ${old_output} hardlink:out.lng:other.lng
    FILES out.lng=example.lng other.lng=example.lng
    ARGS in.dir out.lng 32 34)
  set(wine_cmd ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c)
  string(REPLACE ";" " " wine_cmd "${wine_cmd}")
  dirweave_e2e(output_with_windows_hard_link_written_in_place ${converted}
    SETUP ${in_listing} ${old_output}
    FILES out.lng=example.lng other.lng=example.lng
    WRAPPER ${around} "${wine_cmd} mklink /H other.lng out.lng >/dev/null 2>&1"
      ":" ${CMAKE_CROSSCOMPILING_EMULATOR}
    ARGS in.dir out.lng 32 34)
endif()

if(WIN32)
  # Another program holds the old output open without letting it be
  # replaced: refused before the conversion, and left as it was.
  dirweave_windows_helper(hold_open)
  dirweave_e2e(output_held_by_another_program STATUS 1 STDOUT start.txt
    STDERR cant_open_output.txt SETUP ${in_listing} ${old_output}
    FILES out.lng=board.lng
    WRAPPER ${CMAKE_CROSSCOMPILING_EMULATOR}
      $<TARGET_FILE:dirweave_hold_open> out.lng
    ARGS in.dir out.lng 32 34)

  # An output that another program opens, sharing nothing, while the
  # listing is converted: ReplaceFileW cannot replace it, nor can the
  # listing be written into it (the only way for a hard-linked one).  The
  # output (and its other name) keeps the old listing, and the new file,
  # the whole new listing, is kept and named after the usual message.
  dirweave_windows_helper(hold_at_commit)
  if("-DWINE=ON" IN_LIST dirweave_e2e_platform)
    set(around sh ${CMAKE_CURRENT_SOURCE_DIR}/around.sh)
    foreach(case "single:" "hard_linked:hardlink:out.lng:other.lng")
      string(FIND "${case}" ":" colon)
      string(SUBSTRING "${case}" 0 ${colon} name)
      math(EXPR colon "${colon} + 1")
      string(SUBSTRING "${case}" ${colon} -1 link)
      set(other "")
      if(link)
        set(other other.lng=board.lng)
      endif()
      dirweave_e2e(output_${name}_held_at_the_end_keeps_new_file STATUS 1
        STDOUT start.txt STDERR cant_write_output.txt kept_in_new_file.txt
        SETUP ${in_listing} ${old_output} ${link}
        FILES out.lng=board.lng ${other} kept=example.lng
        LEAVES in[.]fifo
        WRAPPER ${around}
          "mkfifo in.fifo && { sh -c \"cat in.dir && sleep 2\" >in.fifo & }" ":"
          ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:dirweave_hold_at_commit> out.lng
        ARGS in.fifo out.lng 32 34)
    endforeach()
    # A new output whose name a folder takes while the listing is
    # converted: it cannot be put there, and the new file is removed.
    dirweave_e2e(new_output_taken_by_a_folder_leaves_nothing STATUS 1
      STDOUT start.txt STDERR cant_write_output.txt
      SETUP ${in_listing}
      LEAVES in[.]fifo out[.]lng
      WRAPPER ${around}
        "mkfifo in.fifo && { sh -c \"cat in.dir && sleep 1\" >in.fifo & }" ":"
        sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/when_beside.sh out.lng
          "mkdir out.lng"
        ${CMAKE_CROSSCOMPILING_EMULATOR}
      ARGS in.fifo out.lng 32 34)
  endif()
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
