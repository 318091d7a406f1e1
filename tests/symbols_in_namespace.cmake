# Fails unless every symbol that the object files OBJECTS (separated by
# "|") define for other files to use is in the namespace NAMESPACE (as
# "dirweave::with_avx2::"), as the names of NM (nm) show them.  Symbols
# local to a file, and the pointers to other files' objects that mingw-w64
# makes (.refptr.*), are left out.
string(REPLACE "|" ";" objects "${OBJECTS}")
set(outside "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} -C --defined-only ${object}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # "address type name", the type in capitals for a global symbol, and
    # u, v or w for a unique or weak one.
    if(line MATCHES "^[0-9a-fA-F]+ ([A-Zuvw]) (.*)$")
      set(name "${CMAKE_MATCH_2}")
      string(FIND "${name}" "${NAMESPACE}" at)
      if(at EQUAL -1 AND NOT name MATCHES "^\\.refptr\\.")
        string(APPEND outside "  ${name} (${CMAKE_MATCH_1}, ${object})\n")
      endif()
    endif()
  endforeach()
endforeach()
if(NOT objects)
  message(FATAL_ERROR "no object files given")
endif()
if(outside)
  message(FATAL_ERROR "defined outside ${NAMESPACE}:\n${outside}")
endif()
message(STATUS "every symbol of ${objects} is in ${NAMESPACE}")
