# Installs the headers, both libraries, a CMake package (find_package(kestrum), then
# kestrum::kestrum or kestrum::kestrum_static from C, kestrum::kestrum_cxx or
# kestrum::kestrum_cxx_static from C++), a pkg-config file kestrum.pc and the licence.
include(CMakePackageConfigHelpers)

install(TARGETS kestrum kestrum_static kestrum_cxx kestrum_cxx_static EXPORT kestrumTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

set(kestrum_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kestrum)
install(EXPORT kestrumTargets NAMESPACE kestrum:: DESTINATION ${kestrum_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kestrumConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kestrumConfig.cmake INSTALL_DESTINATION ${kestrum_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kestrumConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kestrumConfig.cmake
  ${PROJECT_BINARY_DIR}/kestrumConfigVersion.cmake DESTINATION ${kestrum_cmake_dir})

# The pkg-config file locates the prefix from its own place, so an installed tree can move.
file(RELATIVE_PATH kestrum_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kestrum.pc.in ${PROJECT_BINARY_DIR}/kestrum.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrum.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
