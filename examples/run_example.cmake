# Runs the tool chain on the bundled example, as a game build's batch file would, and shows what
# it produced. Called by the run_example target with SOURCE_DIR, WORK_DIR and the four programs.

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB inputs ${SOURCE_DIR}/*.scr ${SOURCE_DIR}/*.txt)
file(COPY ${inputs} DESTINATION ${WORK_DIR})

find_program(ICONV iconv)

function(run_step)
  get_filename_component(program ${ARGV0} NAME)
  list(SUBLIST ARGN 1 -1 arguments)
  string(REPLACE ";" " " shown "${arguments}")
  message("\n$ ${program} ${shown}")
  # The programs print Shift-JIS; show it readably on a UTF-8 terminal when iconv is there.
  if(ICONV)
    execute_process(COMMAND ${ARGN} COMMAND ${ICONV} -f CP932 -t UTF-8
                    WORKING_DIRECTORY ${WORK_DIR} RESULTS_VARIABLE statuses)
    list(GET statuses 0 status)
  else()
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
  endif()
  message("(exit status ${status})")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} failed on the example")
  endif()
endfunction()

function(show_file name)
  file(SIZE ${WORK_DIR}/${name} size)
  file(READ ${WORK_DIR}/${name} head LIMIT 24 HEX)
  string(REGEX REPLACE "(..)" "\\1 " head "${head}")
  message("  ${name}: ${size} bytes; starts ${head}")
endfunction()

run_step(${SCRIPTPACK} event.scr event.bin)
run_step(${TEXTFLOW} -i scenario.txt -o scenario.mes)
run_step(${TEXTBAKE} -i scenario.mes -o scenario.bin)

message("\nProduced in ${WORK_DIR}:")
foreach(name event.bin mf_label.h COURCE.DAT COURCE.STR COURCE.MES scenario.mes scenario.bin)
  show_file(${name})
endforeach()
file(READ ${WORK_DIR}/mf_label.h labels)
string(REPLACE "\r" "" labels "${labels}")
message("\nmf_label.h:\n${labels}")

# chainpeek writes UTF-8 itself with --utf8, so its listing needs no iconv.
message("\n$ chainpeek --utf8 image event.bin")
execute_process(COMMAND ${CHAINPEEK} --utf8 image event.bin WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "chainpeek failed on the example")
endif()
