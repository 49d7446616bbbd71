# What an install holds besides the programs and the manual (installed where they are declared),
# the CMake package that game projects find with find_package(textchain), and the archives.
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package holds host programs only, so it suits a project built for any target.
set(package_dir ${CMAKE_INSTALL_DATADIR}/cmake/textchain)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/textchainConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/textchainConfig.cmake
  INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/textchainConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(EXPORT textchainTargets NAMESPACE textchain:: DESTINATION ${package_dir})
install(FILES ${PROJECT_BINARY_DIR}/install/textchainConfig.cmake
              ${PROJECT_BINARY_DIR}/textchainConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/textchain_functions.cmake
        DESTINATION ${package_dir})

# The same package straight from the build tree: -Dtextchain_DIR=<this build directory>.
export(EXPORT textchainTargets NAMESPACE textchain:: FILE ${PROJECT_BINARY_DIR}/textchainTargets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/textchainConfig.cmake.in
  ${PROJECT_BINARY_DIR}/textchainConfig.cmake
  INSTALL_DESTINATION ${PROJECT_BINARY_DIR} INSTALL_PREFIX ${PROJECT_BINARY_DIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/textchain_functions.cmake
               ${PROJECT_BINARY_DIR}/textchain_functions.cmake COPYONLY)

# The programs that exist, one a line, for the check of the archives' contents.
get_property(programs GLOBAL PROPERTY TEXTCHAIN_PROGRAMS)
list(JOIN programs "\n" program_lines)
file(WRITE ${PROJECT_BINARY_DIR}/textchain_programs.txt "${program_lines}\n")

# Archives: textchain-<version>-<system>, a .tar.gz for Linux and a .zip for Windows.
set(CPACK_PACKAGE_NAME textchain)
set(CPACK_PACKAGE_VENDOR textchain)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tool chain from a handheld game's text sources to its data files")
set(CPACK_PACKAGE_FILE_NAME textchain-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
