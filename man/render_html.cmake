# Renders one manual page as HTML with mandoc. A reference to another page of the manual, as
# `.BR scriptpack (1)` writes it, becomes a link to that page's HTML beside this one: mandoc links
# only the references of mdoc pages, and these are man pages.
#   cmake -DMANDOC=<mandoc> -DPAGE=<page> -DHTML=<output> -P render_html.cmake
execute_process(COMMAND ${MANDOC} -T html ${PAGE}
                OUTPUT_VARIABLE html RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${HTML})
  message(FATAL_ERROR "mandoc could not render ${PAGE} (status ${status})")
endif()
get_filename_component(folder ${PAGE} DIRECTORY)
get_filename_component(own ${PAGE} NAME)
file(GLOB pages ${folder}/*.[1-9])
foreach(page ${pages})
  get_filename_component(name ${page} NAME)
  if(name STREQUAL own)
    continue()
  endif()
  string(REGEX REPLACE "\\.([1-9])$" "" title ${name})
  string(REGEX REPLACE ".*\\." "" section ${name})
  string(REPLACE "<b>${title}</b>(${section})"
                 "<a class=\"Xr\" href=\"${name}.html\"><b>${title}</b>(${section})</a>"
                 html "${html}")
endforeach()
file(WRITE ${HTML} "${html}")
