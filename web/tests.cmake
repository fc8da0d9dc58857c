# The library's test programs that need no files, built from the same test
# sources as the native suite and run under node. GoogleTest is built here
# from Debian's source package (googletest, in /usr/src/googletest), without
# threads: a WebAssembly module without workers has one.
set(KAFX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for WebAssembly")
if(NOT EXISTS ${KAFX_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not at ${KAFX_GTEST_SOURCE} (Debian's package googletest)")
endif()
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KAFX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Left out: the image readers (they read files, and stay out of this build)
# and the threading tests (one thread here).
set(KAFX_WEB_TEST_DIRS base framework lighting paint platform robustness tools trajectories transforms)
foreach(dir IN LISTS KAFX_WEB_TEST_DIRS)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*_test.cpp)
  if(NOT sources)
    continue()
  endif()
  set(target kafx_${dir}_tests)
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${KAFX_CXX_FLAGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE kafx_static gtest gtest_main)
  target_link_options(${target} PRIVATE ${KAFX_WEB_LINK_FLAGS})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 TEST_PREFIX "web.")
endforeach()
