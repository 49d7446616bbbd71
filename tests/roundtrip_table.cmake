# One table through chainpeek and back: the message source that chainpeek writes for TABLE must
# build, with textbake, a table equal to TABLE byte for byte, and neither program may report
# anything.
#
#   cmake -DCHAINPEEK=... -DTEXTBAKE=... -DTABLE=... -DWORK_DIR=... -P roundtrip_table.cmake

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

execute_process(COMMAND ${CHAINPEEK} table ${TABLE}
                OUTPUT_FILE ${WORK_DIR}/source.mes ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "chainpeek table ${TABLE}: exit status ${status}\n${errors}")
endif()

execute_process(COMMAND ${TEXTBAKE} -i source.mes -o table.bin
                WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE console RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "textbake on the source of ${TABLE}: exit status ${status}\n${console}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TABLE} ${WORK_DIR}/table.bin
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the table rebuilt from chainpeek's source differs from ${TABLE}; "
                      "both are kept in ${WORK_DIR}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
