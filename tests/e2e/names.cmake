# End-to-end tests with file names in any script: the names reach their
# files, and the console shows them as they were given (UTF-8 in a file or
# a pipe; on Windows the program reads them in UTF-16 and opens the files by
# their wide names).  Included by CMakeLists.txt, whose dirweave_e2e() they
# use; not for DOS, whose names are eight letters and three.
set(converted STATUS 0 STDOUT start.txt finished.txt)

# An input and an output, each in a folder of its own, by names of several
# scripts, letters beyond the Basic Multilingual Plane (surrogate pairs in
# UTF-16) among them: INPUT_FOLDER/INPUT and OUTPUT_FOLDER/OUTPUT.
foreach(case
    "accented:Répertoire à côté:Ärger.DIR:Répertoire à côté:Übersicht ñ.LNG"
    "cyrillic:Файлы:Ärger жж.DIR:Длинные строки:Вывод.LNG"
    "cjk:目录 一覧:檔案清單.DIR:出力:長い行.LNG"
    "beyond_the_bmp:📁 Liste:𝄞 Noten.DIR:🎵:𠀋.LNG")
  string(REPLACE ":" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 in_folder)
  list(GET parts 2 in_name)
  list(GET parts 3 out_folder)
  list(GET parts 4 out_name)
  dirweave_e2e(names_${name} ${converted}
    SETUP mkdir:${in_folder} mkdir:${out_folder}
      copy:example.dir:${in_folder}/${in_name}
    FILES ${out_folder}/${out_name}=example.lng
      ${in_folder}/${in_name}=example.dir
    ARGS ${in_folder}/${in_name} ${out_folder}/${out_name} 32 34)
endforeach()

# The failure messages name the files as they were given.
dirweave_e2e(names_missing_input STATUS 1 STDOUT start.txt
  STDERR cant_open_input.txt ABSENT Вывод.LNG
  ARGS "Ärger жж.DIR" Вывод.LNG 32 34)
dirweave_e2e(names_output_in_missing_folder STATUS 1 STDOUT start.txt
  STDERR cant_open_output.txt SETUP copy:example.dir:檔案清單.DIR
  FILES 檔案清單.DIR=example.dir ARGS 檔案清單.DIR 出力/長い行.LNG 32 34)
# The program in a folder of such a name names itself so.
dirweave_e2e(names_program_folder STATUS 1 STDOUT start.txt
  STDERR cant_open_input.txt
  SETUP "mkdir:Программа 程序" "program:Программа 程序/dirweave${CMAKE_EXECUTABLE_SUFFIX}"
  ARGS missing.dir out.lng 32 34)

# A path of more than 260 characters (Windows's MAX_PATH) even without the
# work folder: five folders of 60 Cyrillic letters, given relative, with
# '..' (from a sixth, which POSIX needs to be there), and in full.  Its start message is longer than the program's
# message buffer.
string(REPEAT "Папка_" 10 folder)
set(long "${folder}/${folder}/${folder}/${folder}/${folder}")
dirweave_e2e(names_path_over_260_characters ${converted}
  SETUP mkdir:${long}/${folder} "copy:example.dir:${long}/Ärger жж.DIR"
  FILES ${long}/Вывод.LNG=example.lng
  ARGS "${long}/Ärger жж.DIR" ${long}/${folder}/../Вывод.LNG 32 34)
dirweave_e2e(names_full_path_over_260_characters ${converted}
  SETUP mkdir:${long} "copy:example.dir:${long}/Ärger жж.DIR"
  FILES ${long}/Вывод.LNG=example.lng
  ARGS "@WORK@/${long}/Ärger жж.DIR" @WORK@/${long}/Вывод.LNG 32 34)

# The output is never the input, by whatever name: a relative and a full
# path, short and long.
dirweave_e2e(names_output_is_input_by_full_path STATUS 1 STDOUT start.txt
  STDERR output_over_input.txt
  SETUP mkdir:Файлы "copy:example.dir:Файлы/Ärger жж.DIR"
  FILES "Файлы/Ärger жж.DIR=example.dir"
  ARGS "Файлы/Ärger жж.DIR" "@WORK@/Файлы/Ärger жж.DIR" 32 34)
dirweave_e2e(names_output_is_input_by_long_path STATUS 1 STDOUT start.txt
  STDERR output_over_input.txt
  SETUP mkdir:${long}/${folder} "copy:example.dir:${long}/Ärger жж.DIR"
  FILES "${long}/Ärger жж.DIR=example.dir"
  ARGS "${long}/Ärger жж.DIR" "@WORK@/${long}/${folder}/../Ärger жж.DIR"
    32 34)
if(WIN32)
  # Windows ignores the case of Cyrillic and accented letters too, and
  # takes '\\' for '/'.
  dirweave_e2e(names_output_is_input_in_other_case STATUS 1
    STDOUT start.txt STDERR output_over_input.txt
    SETUP mkdir:Файлы "copy:example.dir:Файлы/Ärger жж.DIR"
    FILES "Файлы/Ärger жж.DIR=example.dir"
    ARGS "Файлы/Ärger жж.DIR" "@WORK@\\ФАЙЛЫ\\ärger ЖЖ.dir" 32 34)
endif()

if(WIN32)
  # Names that are no Unicode text: a lone surrogate, which a Windows name
  # may hold but no Unix command line can carry to Wine, so these run
  # through the wide_args helper.  The program does not stop on it, and
  # shows it as U+FFFD.
  dirweave_windows_helper(wide_args)
  set(wide_args WRAPPER ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:dirweave_wide_args>)
  dirweave_e2e(names_lone_surrogates_input STATUS 1 ${wide_args}
    STDOUT lone_surrogates_start.txt STDERR lone_surrogate_input.txt
    ARGS "Файл\\uD800.DIR" "出力\\uDC00/out.lng" 32 34)
  dirweave_e2e(names_lone_surrogate_output STATUS 1 ${wide_args}
    STDOUT lone_surrogate_output_start.txt STDERR lone_surrogate_output.txt
    ${in} FILES in.dir=example.dir
    ARGS in.dir "出力\\uDC00/out.lng" 32 34)
endif()
