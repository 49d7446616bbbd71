# The message source that chainpeek writes for a table must number the messages as the source
# the table was built from does, when textflow wrote that source: the same markers in the same
# order.
#
#   cmake -DCHAINPEEK=... -DTABLE=... -DSOURCE=... -DWORK_DIR=... -P numbering_test.cmake

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CHAINPEEK} table ${TABLE}
                OUTPUT_FILE ${WORK_DIR}/source.mes ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "chainpeek table ${TABLE}: exit status ${status}\n${errors}")
endif()

# A marker is a line of five digits and a colon; every line ends with CR LF.
file(STRINGS ${SOURCE} expected REGEX "^[0-9][0-9][0-9][0-9][0-9]:\r?$")
file(STRINGS ${WORK_DIR}/source.mes written REGEX "^[0-9][0-9][0-9][0-9][0-9]:\r?$")
if(expected STREQUAL "")
  message(FATAL_ERROR "${SOURCE} holds no marker")
endif()
if(NOT expected STREQUAL written)
  message(FATAL_ERROR "chainpeek numbers the messages of ${TABLE}\n  ${written}\n"
                      "where ${SOURCE} has\n  ${expected}\nkept in ${WORK_DIR}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
