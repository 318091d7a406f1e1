# Fails unless every function that the object files OBJECTS (separated by
# "|") define for other files to use is in the namespace NAMESPACE (as
# "dirweave::with_avx2::"), as the names of NM (nm) show them: code of
# another name, defined in two builds, may be taken from either.  (Data
# may be defined by both, as the type information of a class they share:
# it holds no instructions.)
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
    # "address type name": T for a function, W for a weak one (an inline
    # function, a template's), i for an indirect one.
    if(line MATCHES "^[0-9a-fA-F]+ ([TWi]) (.*)$")
      set(type "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      string(FIND "${name}" "${NAMESPACE}" at)
      if(at EQUAL -1)
        string(APPEND outside "  ${name} (${type}, ${object})\n")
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
message(STATUS "every function of ${objects} is in ${NAMESPACE}")
