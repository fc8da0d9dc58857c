# Run by ctest (see CMakeLists.txt here). Stops at the first failing step and
# prints its output.
cmake_minimum_required(VERSION 3.20)

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n  ${ARGN}\n${out}")
  endif()
  message(STATUS "${what}: ok")
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(prefix ${WORK_DIR}/prefix)
set(configure_args -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
if(MAKE_PROGRAM)
  list(APPEND configure_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()

file(REMOVE_RECURSE ${WORK_DIR})
step("install" ${CMAKE_COMMAND} --install ${KAFX_BUILD_DIR} --prefix ${prefix})

# The shared library exports what applications need (typeinfo and vtables of
# the classes they derive from, the out-of-line operations) and re-exports
# nothing private: no anonymous or detail helpers, nothing of libpng/libjpeg.
file(GLOB_RECURSE library ${prefix}/lib*/libkafx.so)
if(NM AND library)
  step("exported symbols" ${NM} -DC --defined-only ${library})
  foreach(wanted "typeinfo for PIXEL_OP<CPoint>" "typeinfo for KaTransform" "vtable for KaEvent"
                 "KaTransformList::Map(int, int, CPoint&) const" "KaEvent::Broadcast(int)" "GetTickCount()")
    string(FIND "${step_output}" "${wanted}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "libkafx.so does not export ${wanted}")
    endif()
  endforeach()
  if(step_output MATCHES "\\(anonymous namespace\\)|kafx::detail::| png_| jpeg_")
    message(FATAL_ERROR "libkafx.so exports private symbols: ${CMAKE_MATCH_0}")
  endif()
endif()

# 1. find_package(kafx) and kafx::kafx.
step("configure find_package consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/find
  ${configure_args} -DCMAKE_PREFIX_PATH=${prefix})
step("build find_package consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/find --parallel ${jobs})
step("run find_package consumer" ${WORK_DIR}/find/consumer)

# 2. pkg-config, by hand as a Makefile would.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig:${prefix}/lib64/pkgconfig)
step("pkg-config flags" ${pc_env} ${PKG_CONFIG} --cflags --libs kafx)
separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
step("pkg-config libdir" ${pc_env} ${PKG_CONFIG} --variable=libdir kafx)
string(STRIP "${step_output}" pc_libdir)
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
step("build pkg-config consumer" ${CXX} ${extra_flags} ${CONSUMER_DIR}/main.cpp ${pc_flags}
  -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/consumer-pc)
step("run pkg-config consumer" ${WORK_DIR}/consumer-pc)

# 3. add_subdirectory of the source tree.
step("configure add_subdirectory consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/subdir
  ${configure_args} -DKAFX_SOURCE_DIR=${KAFX_SOURCE_DIR})
step("build add_subdirectory consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/subdir --parallel ${jobs})
step("run add_subdirectory consumer" ${WORK_DIR}/subdir/consumer)
