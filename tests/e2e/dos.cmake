# End-to-end tests of the DOS program under DOSBox: one disk reached by two
# drive letters, the old output's attributes, and devices as the input.
# Included by CMakeLists.txt for the DOS build, whose dirweave_e2e() and
# settings they use.
set(converted STATUS 0 STDOUT start.txt finished.txt)
# Runs the case with DOSBOX_MOUNTS set to the words after it (see
# dos/dosbox_run.sh): "B=A.IMG" a second drive on the image of A:.
function(dos_mounts out_var)
  string(REPLACE ";" " " words "${ARGN}")
  set(${out_var} WRAPPER ${CMAKE_COMMAND} -E env "DOSBOX_MOUNTS=${words}"
    ${CMAKE_CROSSCOMPILING_EMULATOR} PARENT_SCOPE)
endfunction()

if(dirweave_e2e_floppy)
  # One floppy image mounted as A: and as B:.  The two drives need not see
  # each other's writes, so the files are told apart by the disk: the same
  # name but for the drive, on disks one by all DOS tells of them.  Each
  # spelling is refused, and the image is left as it was, byte for byte.
  dos_mounts(twice B=A.IMG)
  set(cases
    by_root A:DIR1 B:\\DIR1
    by_drive A:DIR1 B:DIR1
    with_trailing_dot A:\\DIR1 B:\\DIR1.
    from_second_drive B:DIR1 A:\\DIR1
    with_dot_and_small_letters A:DIR1 b:.\\dir1)
  while(cases)
    list(POP_FRONT cases name input output)
    dirweave_e2e(output_is_input_on_floppy_mounted_twice_${name} STATUS 1
      STDOUT start.txt STDERR output_over_input.txt ${twice}
      SETUP floppy:A.IMG on_floppy:A.IMG:example.dir:DIR1
        snapshot:A.IMG:A.ORG
      FILES A.IMG=@WORK@/A.ORG
      ARGS ${input} ${output} 32 34)
  endwhile()

  # Another file there, a copy of the input under another name of the
  # same size, date and time, is converted.
  dirweave_e2e(output_is_a_copy_of_the_input_on_floppy_mounted_twice
    ${converted} ${twice}
    SETUP floppy:A.IMG on_floppy:A.IMG:example.dir:DIR1
      on_floppy:A.IMG:example.dir:COPY1
    AFTER from_floppy:A.IMG:DIR1:dir1.out from_floppy:A.IMG:COPY1:copy1.out
    FILES dir1.out=example.dir copy1.out=example.lng
    FLOPPY_ENTRIES A.IMG COPY1 DIR1
    ARGS A:DIR1 B:COPY1 32 34)

  # Two images: a copy of the input at the same place on the other, with
  # the same date and time, is converted once the disks differ in what
  # DOS tells of them (here another file on the second, so less free
  # space), and so is a new output.  Two disks alike in all of it, each
  # with the listing at the same place of the same date, DOSBox shows as
  # one disk twice: refused, as nothing tells them apart.
  dos_mounts(two B=B.IMG)
  set(first floppy:A.IMG on_floppy:A.IMG:example.dir:DIR1 snapshot:A.IMG:A.ORG
    floppy:B.IMG)
  dirweave_e2e(output_is_a_copy_of_the_input_on_another_floppy ${converted}
    ${two} SETUP ${first} on_floppy:B.IMG:example.dir:DIR1
      on_floppy:B.IMG:board.lng:OTHER
    AFTER from_floppy:B.IMG:DIR1:b.out
    FILES A.IMG=@WORK@/A.ORG b.out=example.lng FLOPPY_ENTRIES B.IMG DIR1 OTHER
    ARGS A:DIR1 B:\\DIR1 32 34)
  dirweave_e2e(output_new_on_another_floppy ${converted} ${two}
    SETUP ${first} AFTER from_floppy:B.IMG:DIR1:b.out
    FILES A.IMG=@WORK@/A.ORG b.out=example.lng FLOPPY_ENTRIES B.IMG DIR1
    ARGS A:DIR1 B:\\DIR1 32 34)
  # Alike but for the listing's date (a copy made now), or its size (a
  # shorter file of the same date, in as many clusters): converted.
  foreach(case "date:example.dir:" "size:example.lng:example.dir")
    string(REPLACE ":" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 fixture)
    list(GET parts 2 date)
    set(dated "")
    if(date)
      set(dated same_date:other.dir:${date})
    endif()
    dirweave_e2e(output_on_a_floppy_alike_but_for_the_${name} ${converted}
      ${two} SETUP ${first} copy:${fixture}:other.dir ${dated}
        on_floppy:B.IMG:@WORK@/other.dir:DIR1
      AFTER from_floppy:B.IMG:DIR1:b.out
      FILES A.IMG=@WORK@/A.ORG b.out=example.lng FLOPPY_ENTRIES B.IMG DIR1
      ARGS A:DIR1 B:\\DIR1 32 34)
  endforeach()
  dirweave_e2e(output_is_a_copy_of_the_input_on_a_floppy_alike STATUS 1
    STDOUT start.txt STDERR output_over_input.txt ${two}
    SETUP ${first} on_floppy:B.IMG:example.dir:DIR1 snapshot:B.IMG:B.ORG
    FILES A.IMG=@WORK@/A.ORG B.IMG=@WORK@/B.ORG
    ARGS A:DIR1 B:\\DIR1 32 34)

  # The old output's hidden and system attributes stay; the archive bit is
  # set, as DOS sets it on a file it writes (here cleared before the run).
  foreach(case "none:-a:a" "hidden:+h-a:ah" "system:+s:as" "hidden_system:+h+s:ash")
    string(REPLACE ":" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 flags)
    list(GET parts 2 expected)
    dirweave_e2e(output_keeps_attributes_${name} ${converted}
      SETUP copy:example.dir:in.dir floppy:A.IMG
        on_floppy:A.IMG:board.lng:OUT.LNG
        floppy_attributes:A.IMG:OUT.LNG:${flags}
      AFTER from_floppy:A.IMG:OUT.LNG:out.lng
        floppy_attributes:A.IMG:OUT.LNG:flags
      FILES out.lng=example.lng flags=dos_attributes_${expected}.txt
      FLOPPY_ENTRIES A.IMG OUT.LNG
      ARGS in.dir A:\\OUT.LNG 32 34)
  endforeach()
  # A new output has the archive bit alone.
  dirweave_e2e(new_output_attributes ${converted}
    SETUP copy:example.dir:in.dir floppy:A.IMG
    AFTER from_floppy:A.IMG:NEW.LNG:new.lng
      floppy_attributes:A.IMG:NEW.LNG:flags
    FILES new.lng=example.lng flags=dos_attributes_a.txt
    FLOPPY_ENTRIES A.IMG NEW.LNG
    ARGS in.dir A:\\NEW.LNG 32 34)
endif()

# Two host folders, each with the listing at the same place: DOSBox gives
# every drive the same serial number, so the names and the disks tell
# nothing, and the files themselves are compared: a copy in the other
# folder, of the same date and time, is converted.  (The same folder
# mounted twice: output_is_input_by_dos_name_second_drive* in
# CMakeLists.txt.)
dos_mounts(other_folder F=SUB)
dirweave_e2e(output_is_a_copy_of_the_input_in_another_mounted_folder
  ${converted} ${other_folder}
  SETUP copy:example.dir:DIR1 mkdir:SUB twin:DIR1:SUB/DIR1
  FILES DIR1=example.dir SUB/DIR1=example.lng ENTRIES DIR1 SUB SUB/DIR1
  ARGS DIR1 F:\\DIR1 32 34)

# NUL as the input reads as an empty listing, whatever its extension, as
# DOS reads it (DOSBox's NUL gives zeros without end); an old output is
# replaced.  Another device is no listing (CON waits for keys, AUX and PRN
# may give bytes without end): refused, and no output is made.
foreach(input NUL nul NUL.DIR)
  string(REPLACE "." "_" name "${input}")
  dirweave_e2e(input_is_null_device_${name} ${converted}
    SETUP copy:board.lng:out.lng FILES out.lng=empty.txt ENTRIES out.lng
    ARGS ${input} out.lng 32 34)
endforeach()
foreach(input CON AUX PRN CON.TXT)
  string(REPLACE "." "_" name "${input}")
  dirweave_e2e(input_is_device_${name} STATUS 1 STDOUT start.txt
    STDERR cant_open_input.txt ENTRIES -
    ARGS ${input} out.lng 32 34)
endforeach()
