# Builds the consumer project against the textchain package and checks its rebuilds:
#   cmake -DGENERATOR=<generator> -DWORK=<scratch folder> -DTEXTCHAIN_BUILD=<textchain build dir>
#         [-DINSTALL=ON] -DSCRIPTPACK=<program> -DTEXTFLOW=<program> -DTEXTBAKE=<program>
#         -P run_consumer.cmake
# With INSTALL, the textchain build is installed into a prefix first and the package is found
# there; otherwise straight in the build tree. The outputs must equal what the programs make when
# run by hand; a second build must run nothing; touching the script's included file must make the
# image (and what includes the label header) again, and nothing else; touching the scenario must
# make the message source and the table again, and not the image.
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

# One build; `log` receives what the build tool printed.
function(build log)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "building the consumer failed:\n${out}")
  endif()
  set(${log} "${out}" PARENT_SCOPE)
endfunction()

# Which of the consumer's commands a build ran, by the descriptions they print.
function(expect_ran log what expected)
  set(steps "scriptpack: event.bin" "textflow: scenario.mes" "textbake: scenario.bin"
            "labels.cpp")
  foreach(step ${steps})
    string(FIND "${log}" "${step}" at)
    list(FIND expected "${step}" wanted)
    if(at EQUAL -1 AND NOT wanted EQUAL -1)
      message(FATAL_ERROR "${what}: '${step}' should have run, but did not:\n${log}")
    elseif(NOT at EQUAL -1 AND wanted EQUAL -1)
      message(FATAL_ERROR "${what}: '${step}' should not have run, but did:\n${log}")
    endif()
  endforeach()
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
           "scriptpack: event.bin;textflow: scenario.mes;textbake: scenario.bin;labels.cpp")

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

execute_process(COMMAND "${build}/labels" OUTPUT_VARIABLE shown RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT shown STREQUAL "1 2\n")
  message(FATAL_ERROR "the program built on the label header printed '${shown}', not '1 2'")
endif()

build(log)
expect_ran("${log}" "second build, nothing touched" "")

touch("${project}/scripts/shared tables/commands.scr")
build(log)
expect_ran("${log}" "build after touching the included file" "scriptpack: event.bin;labels.cpp")

build(log)
expect_ran("${log}" "build after that, nothing touched" "")

touch("${project}/scenario.txt")
build(log)
expect_ran("${log}" "build after touching the scenario"
           "textflow: scenario.mes;textbake: scenario.bin")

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
