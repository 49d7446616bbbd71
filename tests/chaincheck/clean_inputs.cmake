# The bundled example and the chain's end-to-end inputs are written as a writer would: chaincheck
# must find nothing in them, not even a warning.
#   cmake -DCHAINCHECK=... -DSOURCE_DIR=... -P clean_inputs.cmake
function(expect_clean dir kind)
  execute_process(COMMAND ${CHAINCHECK} ${kind} --werror ${ARGN}
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "chaincheck ${kind} ${ARGN} in ${dir}: status ${status}\n${err}")
  endif()
endfunction()

expect_clean(${SOURCE_DIR}/examples script event.scr)
expect_clean(${SOURCE_DIR}/examples scenario scenario.txt)
file(GLOB scenarios ${SOURCE_DIR}/tests/chain/*/in/*.txt)
file(GLOB sources ${SOURCE_DIR}/tests/chain/*/out/*.mes)
expect_clean(${SOURCE_DIR} scenario ${scenarios})
expect_clean(${SOURCE_DIR} messages ${sources})
