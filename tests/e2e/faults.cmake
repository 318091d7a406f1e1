# End-to-end tests with hostile and broken input: the program must convert
# what it can read, whole, and report any loss.  Included by CMakeLists.txt,
# whose dirweave_e2e() they use.  The files have DOS names (eight letters
# and three), so that the DOS program finds them too.
set(converted STATUS 0 STDOUT start.txt finished.txt)

# Lines of megabytes: a header line copied whole, an entry line never
# wrapped, a word written whole on a line of its own, and a line of words
# wrapped into 75000 lines.  Generated at test time, the input and its
# expected output (written from the reference model of the tests).
dirweave_e2e(lines_of_megabytes ${converted}
  SETUP generate:long_lines.cmake generate:long_lines_expected.cmake
  FILES out.lng=@WORK@/longline.lng
  ARGS longline.dir out.lng 32 34)

# One entry of 10000 continuation lines, CR LF and LF mixed, is one long
# line; its further lines end exactly in column 79.
dirweave_e2e(entry_of_ten_thousand_lines ${converted}
  SETUP generate:many_lines.cmake generate:many_lines_expected.cmake
  FILES out.lng=@WORK@/manyline.lng
  ARGS manyline.dir out.lng 5 10)

# Random bytes (all but Ctrl-Z: NUL, lone CRs, high bytes, lines with and
# without line ends) with random entry lines among them.
dirweave_e2e(random_bytes ${converted}
  SETUP copy:random.dir:in.dir
  FILES out.lng=random_20_30.lng in.dir=random.dir
  ARGS in.dir out.lng 20 30)

# A Ctrl-Z in the middle of a word ends the listing: the rest of the line
# and the entry after it are never read; the entry before is written.
dirweave_e2e(ctrl_z_in_mid_line ${converted}
  SETUP copy:ctrl_z.dir:in.dir
  FILES out.lng=ctrl_z.lng
  ARGS in.dir out.lng 32 34)

if(UNIX)
  # A device that is not a regular file reads as an empty listing.
  dirweave_e2e(input_is_a_device ${converted} FILES out.lng=empty.txt
    ARGS /dev/null out.lng 32 34)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # An input that never ends, a line of NUL bytes with no line end, is
  # converted in the same memory until the output can take no more (here a
  # file size limit of a few megabytes): that write error is reported, and
  # what was written is removed.
  dirweave_e2e(input_without_end STATUS 1 STDOUT start.txt
    STDERR cant_write_output.txt ABSENT out.lng
    WRAPPER sh -c "ulimit -f 4096 && exec \"$0\" \"$@\""
    ARGS /dev/zero out.lng 32 34)

  # Standard streams that are pipes, or closed.  through_pipe.sh runs the
  # program with its standard output into a pipe that a command reads.
  set(through_pipe sh ${CMAKE_CURRENT_SOURCE_DIR}/through_pipe.sh)
  # The output is a pipe whose reader leaves after 10 bytes, with megabytes
  # still to come: a write error, reported, that does not end the process.
  dirweave_e2e(output_pipe_reader_leaves STATUS 1
    STDERR cant_write_output.txt SETUP generate:long_lines.cmake
    LEAVES .status
    WRAPPER ${through_pipe} "head -c 10 >/dev/null"
    ARGS longline.dir /dev/stdout 32 34)
  # Output and console in one pipe: the start message comes before the
  # listing, the closing message after it.
  dirweave_e2e(output_pipe_shared_with_console STATUS 0 ${in}
    FILES captured=example_on_stdout.txt
    LEAVES .status
    WRAPPER ${through_pipe} "cat >captured"
    ARGS in.dir /dev/stdout 32 34)
  # Standard output is a pipe with no reader (a FIFO whose one reader has
  # closed it): the console messages are lost, the conversion is not.
  dirweave_e2e(console_pipe_without_reader STATUS 0 ${in}
    FILES out.lng=example.lng
    LEAVES pipe
    WRAPPER sh -c
      "mkfifo pipe && exec 3<>pipe 4>pipe 3<&- && exec \"$0\" \"$@\" >&4 4>&-"
    ARGS in.dir out.lng 32 34)
  # Standard error closed, and the output named /dev/stderr: the program
  # opens the null device in its place before anything else, so the listing
  # goes there, no file is made, and the run ends as usual.
  dirweave_e2e(output_is_closed_standard_error STATUS 0
    STDOUT start.txt finished.txt ${in} FILES in.dir=example.dir
    WRAPPER sh ${CMAKE_CURRENT_SOURCE_DIR}/without_stderr.sh
    ARGS in.dir /dev/stderr 32 34)
  # Standard output is the output file itself: the listing is written
  # whole, and no console message lands inside it.
  dirweave_e2e(output_is_standard_output STATUS 0 ${in}
    FILES captured=example.lng
    WRAPPER sh -c "exec \"$0\" \"$@\" >captured"
    ARGS in.dir /dev/stdout 32 34)
endif()
