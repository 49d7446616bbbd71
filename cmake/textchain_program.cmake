# textchain_program(NAME SOURCES file... TESTS file...)
# One program of the tool chain: a library NAME_core of SOURCES, the executable NAME from main.cpp,
# and, with the tests on, the GoogleTest executable NAME_unit_tests of TESTS, whose tests are
# named "NAME.<suite>.<test>". The executable is installed, exported as textchain::NAME and so
# packaged; the global property TEXTCHAIN_PROGRAMS lists every program declared.

# A run is short, on a small file most of all: loading the shared C and C++ libraries and binding
# their symbols took about 1.5 ms of each, so the programs are linked statically where that gives
# a program that runs (not with the sanitizers, whose runtimes must be shared). -static-pie keeps
# the addresses random. The Windows toolchain file links statically already.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  include(CheckCXXSourceRuns)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_runs("int main() { return 0; }" TEXTCHAIN_STATIC_PIE_RUNS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

function(textchain_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;TESTS")
  add_library(${name}_core STATIC ${arg_SOURCES})
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                                ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name}_core PUBLIC textchain_common)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core)
  if(TEXTCHAIN_STATIC_PIE_RUNS)
    target_link_options(${name} PRIVATE -static-pie)
  endif()
  install(TARGETS ${name} EXPORT textchainTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY TEXTCHAIN_PROGRAMS ${name})

  if(BUILD_TESTING AND arg_TESTS)
    add_executable(${name}_unit_tests ${arg_TESTS})
    target_link_libraries(${name}_unit_tests PRIVATE ${name}_core GTest::gtest_main)
    target_include_directories(${name}_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    gtest_discover_tests(${name}_unit_tests TEST_PREFIX "${name}.")
  endif()
endfunction()
