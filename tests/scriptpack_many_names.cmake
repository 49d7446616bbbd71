# A script of 35,000 names: their nodes outgrow the arena's first megabyte of malloc'd blocks, so
# that large blocks follow them. The run must succeed, with nothing printed (a build with the
# leak checker fails the run if any block it cannot reach is left), and each program given makes
# the same image.
#   cmake -DPROGRAMS=path;... -DWORK_DIR=dir -P scriptpack_many_names.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(script "#comm F 1\n")
foreach(n RANGE 1 35000)
  string(APPEND script "#define n${n} ${n}\n")
endforeach()
string(APPEND script "F(n1, n35000)\n")
file(WRITE ${WORK_DIR}/names.scr "${script}")

set(images)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${program} names.scr names.bin WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${program}: status ${status}\n${out}${err}")
  endif()
  file(READ ${WORK_DIR}/names.bin image HEX)
  list(APPEND images "${image}")
endforeach()
# The header (code 8 bytes, no pool, an index of 2), F with its two arguments 1 and 35000, and
# the one index entry, empty.
list(GET images 0 first)
if(NOT first STREQUAL "080000000200012000000100b888ffff")
  message(FATAL_ERROR "unexpected image: ${first}")
endif()
foreach(image IN LISTS images)
  if(NOT image STREQUAL first)
    message(FATAL_ERROR "the programs made different images")
  endif()
endforeach()
