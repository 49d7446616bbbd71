# Renders one manual page as HTML with mandoc; references such as scriptpack(1) become links to
# the page beside it.
#   cmake -DMANDOC=<mandoc> -DPAGE=<page> -DHTML=<output> -P render_html.cmake
execute_process(COMMAND ${MANDOC} -T html -O man=%N.%S.html ${PAGE}
                OUTPUT_FILE ${HTML} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${HTML})
  message(FATAL_ERROR "mandoc could not render ${PAGE} (status ${status})")
endif()
