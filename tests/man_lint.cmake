# Checks one manual page with every formatter that is there: groff as man -l runs it (UTF-8 input,
# every warning on) and mandoc's lint. Any message fails the page.
#   cmake -DPAGE=<page> -DGROFF=<groff or empty> -DMANDOC=<mandoc or empty> -P man_lint.cmake
set(failed FALSE)
if(GROFF)
  execute_process(COMMAND ${GROFF} -K utf8 -T utf8 -ww -z -man ${PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message("groff on ${PAGE} (status ${status}):\n${out}${err}")
    set(failed TRUE)
  endif()
endif()
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -T lint ${PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message("mandoc -T lint on ${PAGE} (status ${status}):\n${out}${err}")
    set(failed TRUE)
  endif()
endif()
if(failed)
  message(FATAL_ERROR "${PAGE} does not format cleanly")
endif()
