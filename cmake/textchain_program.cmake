# textchain_program(NAME SOURCES file... TESTS file...)
# One program of the tool chain: a library NAME_core of SOURCES, the executable NAME from main.cpp,
# and, with the tests on, the GoogleTest executable NAME_unit_tests of TESTS, whose tests are
# named "NAME.<suite>.<test>". The executable is installed, exported as textchain::NAME and so
# packaged; the global property TEXTCHAIN_PROGRAMS lists every program declared.
function(textchain_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;TESTS")
  add_library(${name}_core STATIC ${arg_SOURCES})
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                                ${PROJECT_BINARY_DIR}/generated)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core)
  install(TARGETS ${name} EXPORT textchainTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY TEXTCHAIN_PROGRAMS ${name})

  if(BUILD_TESTING AND arg_TESTS)
    add_executable(${name}_unit_tests ${arg_TESTS})
    target_link_libraries(${name}_unit_tests PRIVATE ${name}_core GTest::gtest_main)
    target_include_directories(${name}_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    gtest_discover_tests(${name}_unit_tests TEST_PREFIX "${name}.")
  endif()
endfunction()
