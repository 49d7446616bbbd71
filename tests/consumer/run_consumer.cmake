# Builds the consumer project against the textchain package and checks its rebuilds:
#   cmake -DGENERATOR=<generator> -DWORK=<scratch folder> -DTEXTCHAIN_BUILD=<textchain build dir>
#         [-DINSTALL=ON] -DSCRIPTPACK=<program> -DTEXTFLOW=<program> -DTEXTBAKE=<program>
#         -P run_consumer.cmake
# With INSTALL, the textchain build is installed into a prefix first and the package is found
# there; otherwise straight in the build tree. The outputs must equal what the programs make when
# run by hand, and every program must run with the console encoding its call asked for; a second
# build must run nothing; touching the script's included file, or editing a message in it, must
# make the image again and compile nothing, since the labels stay; a new label must make the image
# and compile what includes the label header, once; touching the scenario must make the message
# source and the table again, and not the image.
set(source "${CMAKE_CURRENT_LIST_DIR}")
file(REMOVE_RECURSE "${WORK}")
# A space in every path: the dependency file must escape it.
set(project "${WORK}/project copy")
set(build "${WORK}/build dir")
file(COPY "${source}/" DESTINATION "${project}" PATTERN run_consumer.cmake EXCLUDE)

function(check_status status what)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (status ${status})")
  endif()
endfunction()

if(INSTALL)
  set(prefix "${WORK}/prefix dir")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${TEXTCHAIN_BUILD}" --prefix "${prefix}"
                  RESULT_VARIABLE status OUTPUT_QUIET)
  check_status("${status}" "installing textchain")
  set(package_dir "${prefix}/share/cmake/textchain")
else()
  set(package_dir "${TEXTCHAIN_BUILD}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${project}" -B "${build}" -G "${GENERATOR}"
                        "-Dtextchain_DIR=${package_dir}" -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the consumer failed:\n${out}")
endif()

# One build; `log` receives what the build tool printed. ARGN: more options of cmake --build.
function(build log)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "building the consumer failed:\n${out}")
  endif()
  set(${log} "${out}" PARENT_SCOPE)
endfunction()

# What a build tool prints when it compiles the game's code.
set(compiled "Building CXX object [^\n]*labels\\.cpp")

# Which of the consumer's commands a build ran, by the descriptions they print: each of
# `expected` once, no other.
function(expect_ran log what expected)
  set(steps "scriptpack: event.bin" "textflow: scenario.mes" "textbake: scenario.bin"
            "${compiled}")
  foreach(step ${steps})
    string(REGEX MATCHALL "${step}" runs "${log}")
    list(LENGTH runs times)
    list(FIND expected "${step}" wanted)
    if(wanted EQUAL -1 AND NOT times EQUAL 0)
      message(FATAL_ERROR "${what}: '${step}' should not have run, but did:\n${log}")
    elseif(NOT wanted EQUAL -1 AND NOT times EQUAL 1)
      message(FATAL_ERROR "${what}: '${step}' should have run once, but ran ${times} times:\n${log}")
    endif()
  endforeach()
endfunction()

function(expect_labels shown_expected what)
  execute_process(COMMAND "${build}/labels" OUTPUT_VARIABLE shown RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT shown STREQUAL "${shown_expected}\n")
    message(FATAL_ERROR "${what}: the program built on the label header printed '${shown}', "
                        "not '${shown_expected}'")
  endif()
endfunction()

function(expect_same made expected)
  file(SHA256 "${made}" a)
  file(SHA256 "${expected}" b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${made} differs from ${expected}")
  endif()
endfunction()

# A second's pause before touching, so that even a coarse file clock sees the change.
function(touch file)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
  file(TOUCH "${file}")
endfunction()

build(log)
expect_ran("${log}" "first build"
           "scriptpack: event.bin;textflow: scenario.mes;textbake: scenario.bin;${compiled}")

# The same files as the programs make by hand, run the way a batch file runs them.
set(by_hand "${WORK}/by hand")
file(COPY "${source}/scripts/" DESTINATION "${by_hand}")
file(COPY "${source}/scenario.txt" DESTINATION "${by_hand}")
execute_process(COMMAND "${SCRIPTPACK}" event.scr event.bin WORKING_DIRECTORY "${by_hand}"
                RESULT_VARIABLE status OUTPUT_QUIET)
check_status("${status}" "scriptpack by hand")
execute_process(COMMAND "${TEXTFLOW}" -i scenario.txt -o scenario.mes WORKING_DIRECTORY "${by_hand}"
                RESULT_VARIABLE status OUTPUT_QUIET)
check_status("${status}" "textflow by hand")
execute_process(COMMAND "${TEXTBAKE}" -i scenario.mes -o scenario.bin WORKING_DIRECTORY "${by_hand}"
                RESULT_VARIABLE status OUTPUT_QUIET)
check_status("${status}" "textbake by hand")
expect_same("${build}/event.bin" "${by_hand}/event.bin")
expect_same("${build}/event.bin.dir/mf_label.h" "${by_hand}/mf_label.h")
expect_same("${build}/scenario.mes" "${by_hand}/scenario.mes")
expect_same("${build}/scenario.bin" "${by_hand}/scenario.bin")
foreach(working COURCE.DAT COURCE.STR COURCE.MES mf_label.h)
  if(EXISTS "${project}/scripts/${working}")
    message(FATAL_ERROR "${working} was made in the scripts' folder, not in the image's own")
  endif()
endforeach()

expect_same("${build}/event.bin.labels/mf_label.h" "${by_hand}/mf_label.h")
expect_labels("1 2" "first build")

build(log)
expect_ran("${log}" "second build, nothing touched" "")

set(included "${project}/scripts/shared tables/commands.scr")
touch("${included}")
build(log)
expect_ran("${log}" "build after touching the included file" "scriptpack: event.bin")

# A message's text changes the image, not the labels.
file(READ "${included}" text)
string(REPLACE "#mess 0 \"" "#mess 0 \"x" text "${text}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
file(WRITE "${included}" "${text}")
build(log)
expect_ran("${log}" "build after editing a message" "scriptpack: event.bin")
expect_labels("1 2" "after editing a message")

# A label that the header lists, ahead of the others: their numbers move on by one.
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
file(APPEND "${included}" "label(s_intro)\r\n")
build(log)
expect_ran("${log}" "build after adding a label" "scriptpack: event.bin;${compiled}")
expect_labels("2 3" "after adding a label")

build(log)
expect_ran("${log}" "build after that, nothing touched" "")

touch("${project}/scenario.txt")
build(log)
expect_ran("${log}" "build after touching the scenario"
           "textflow: scenario.mes;textbake: scenario.bin")

# The commands as run, from a clean build: the encoding each call asked for, right before its
# program.
build(log --clean-first --verbose)
foreach(expected "UTF-8 [^\n]*scriptpack" "CP932 [^\n]*textflow" "UTF-8 [^\n]*textbake")
  if(NOT log MATCHES "TEXTCHAIN_CONSOLE_ENCODING=${expected}")
    message(FATAL_ERROR "no command line with TEXTCHAIN_CONSOLE_ENCODING=${expected}:\n${log}")
  endif()
endforeach()

# Calls that the functions refuse when the project is configured, each with its message.
set(refused "${WORK}/refused")
set(calls
  "textchain_event_image(e.bin SOURCE e.scr CONSOLE_ENCODING utf-8)|CONSOLE_ENCODING is UTF-8 or CP932, not utf-8"
  "textchain_message_table(t.bin SOURCE t.mes CONSOLE_ENCODING SJIS)|CONSOLE_ENCODING is UTF-8 or CP932, not SJIS"
  "textchain_message_source(t.mes SCENARIO t.txt CONSOLE_ENCODING OFF)|CONSOLE_ENCODING is UTF-8 or CP932, not OFF"
  "textchain_message_source(t.mes SCENARIO t.txt CONSOLE_ENCODING)|CONSOLE_ENCODING is UTF-8 or CP932, not empty"
  "add_library(labels INTERFACE)\ntextchain_event_image(e.bin SOURCE e.scr LABEL_TARGET labels)|LABEL_TARGET labels is a target already")
foreach(entry IN LISTS calls)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 call)
  list(GET entry 1 expected)
  file(REMOVE_RECURSE "${refused}")
  file(WRITE "${refused}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\nproject(refused NONE)\n"
       "find_package(textchain REQUIRED)\n${call}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${refused}" -B "${refused}/build" -G "${GENERATOR}"
                          "-Dtextchain_DIR=${package_dir}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "'${call}' should be refused with '${expected}':\n${out}")
  endif()
endforeach()

# A line ended by LF alone stops the build at the check, with its diagnostic; NO_CHECK lets
# textflow and textbake run on it.
file(APPEND "${project}/scenario.txt" "abc\n")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "scenario.txt:[0-9]+:4: error: [^\n]*\\[line-end\\]")
  message(FATAL_ERROR "a scenario with a bare LF was not stopped by chaincheck:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DCONSUMER_NO_CHECK=ON "${build}" OUTPUT_QUIET)
build(log)
expect_ran("${log}" "build with the scenario's check off" "textflow: scenario.mes;textbake: scenario.bin")

message("consumer (${GENERATOR}, ${package_dir}): outputs as by hand, rebuilds as expected")
