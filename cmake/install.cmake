# Installs the headers, the library (shared, or static with KAFX_BUILD_SHARED
# OFF), a CMake package (find_package(kafx) then kafx::kafx) and a pkg-config
# file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kafx EXPORT kafxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Private helpers in detail/ folders are not part of the interface: their
# headers are not installed, and nothing in them is exported.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/kafx
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h"
  PATTERN "detail" EXCLUDE)

install(EXPORT kafxTargets
  NAMESPACE kafx::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kafx)

if(KAFX_BUILD_SHARED)
  set(KAFX_FIND_DEPENDENCIES "")
  set(KAFX_PC_STATIC "")
else()
  # A static kafx brings its decoders to the application's link.
  set(KAFX_FIND_DEPENDENCIES "include(CMakeFindDependencyMacro)\nfind_dependency(PNG)\nfind_dependency(JPEG)\nfind_dependency(PkgConfig)\npkg_check_modules(LIBDEFLATE REQUIRED QUIET IMPORTED_TARGET libdeflate)")
  set(KAFX_PC_STATIC "Requires.private: libpng libjpeg libdeflate")
  set(KAFX_PC_CFLAGS " -DKAFX_STATIC")
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kafxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kafxConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kafx)
# 0.x releases are compatible only within a minor version, as the soname says.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(KAFX_COMPATIBILITY SameMinorVersion)
else()
  set(KAFX_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kafxConfigVersion.cmake
  COMPATIBILITY ${KAFX_COMPATIBILITY})
install(FILES
  ${PROJECT_BINARY_DIR}/kafxConfig.cmake
  ${PROJECT_BINARY_DIR}/kafxConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kafx)

# The .pc file finds the prefix from its own place, so it is right for any
# `cmake --install --prefix`; absolute install dirs are kept as given.
set(KAFX_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${KAFX_PC_DIR}")
  set(KAFX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix "/root/${KAFX_PC_DIR}" "/root")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(KAFX_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(KAFX_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(KAFX_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kafx.pc.in ${PROJECT_BINARY_DIR}/kafx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kafx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
