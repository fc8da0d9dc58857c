# Run by ctest (see CMakeLists.txt here) in three ways: the consumers against
# this build's shared library; with STATIC, against a static build of the
# sources; with LINK_TEST, only the program generated from the installed
# headers. Stops at the first failing step and prints its output.
cmake_minimum_required(VERSION 3.20)

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n  ${ARGN}\n${out}")
  endif()
  message(STATUS "${what}: ok")
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# The machine is shared: a few jobs, whatever its cores.
set(jobs 4)
set(prefix ${WORK_DIR}/prefix)
set(configure_args -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
if(MAKE_PROGRAM)
  list(APPEND configure_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()

file(REMOVE_RECURSE ${WORK_DIR})
if(STATIC)
  # The same sources as a static library, built and installed on their own.
  step("configure static kafx" ${CMAKE_COMMAND} -S ${KAFX_SOURCE_DIR} -B ${WORK_DIR}/static-build ${configure_args}
    -DBUILD_SHARED_LIBS=OFF -DKAFX_BUILD_TESTS=OFF -DKAFX_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=Release)
  step("build static kafx" ${CMAKE_COMMAND} --build ${WORK_DIR}/static-build --target kafx --parallel ${jobs})
  set(KAFX_BUILD_DIR ${WORK_DIR}/static-build)
endif()
step("install" ${CMAKE_COMMAND} --install ${KAFX_BUILD_DIR} --prefix ${prefix})
if(STATIC)
  file(GLOB_RECURSE shared ${prefix}/lib*/libkafx.so*)
  file(GLOB_RECURSE archive ${prefix}/lib*/libkafx.a)
  if(shared OR NOT archive)
    message(FATAL_ERROR "a static build installs libkafx.a alone (found: ${archive} ${shared})")
  endif()
endif()

# The shared library exports what applications need (typeinfo and vtables of
# the classes they derive from, the out-of-line operations) and re-exports
# nothing private: no anonymous or detail helpers, nothing of libpng/libjpeg/libdeflate.
file(GLOB_RECURSE library ${prefix}/lib*/libkafx.so)
if(NM AND library)
  step("exported symbols" ${NM} -DC --defined-only ${library})
  foreach(wanted "typeinfo for kafx::PIXEL_OP<kafx::CPoint>" "typeinfo for kafx::KaTransform" "vtable for kafx::KaEvent"
                 "kafx::KaTransformList::Map(int, int, kafx::CPoint&) const" "kafx::KaEvent::Broadcast(int)"
                 "kafx::GetTickCount()")
    string(FIND "${step_output}" "${wanted}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "libkafx.so does not export ${wanted}")
    endif()
  endforeach()
  if(step_output MATCHES "\\(anonymous namespace\\)|kafx::detail::| png_| jpeg_| libdeflate_")
    message(FATAL_ERROR "libkafx.so exports private symbols: ${CMAKE_MATCH_0}")
  endif()
  # Every name the library defines is in namespace kafx (the standard
  # library's templates instantiated over kafx's types come along, and the
  # compiler's own names, such as a sanitizer's __odr_asan markers).
  string(REPLACE "\n" ";" exported "${step_output}")
  foreach(line IN LISTS exported)
    if(line MATCHES "^[0-9a-f]+ [A-Za-z] (typeinfo for |typeinfo name for |vtable for |VTT for |construction vtable for .* in |non-virtual thunk to |virtual thunk to |guard variable for )?(.*)$")
      set(name "${CMAKE_MATCH_2}")
      if(NOT name MATCHES "^(kafx::|__)" AND NOT name MATCHES "^([^(]* )?(std|__gnu_cxx)::")
        message(FATAL_ERROR "libkafx.so exports a name outside namespace kafx: ${name}")
      endif()
    endif()
  endforeach()
endif()

# Every public name links (LINK_TEST): a program generated from the installed
# headers takes the address of every function the library must supply and
# constructs every class an application can make.
if(LINK_TEST)
  step("generate the link test" ${PYTHON} ${CONSUMER_DIR}/../gen_link_test.py ${CLANGXX} ${prefix}/include
    ${WORK_DIR}/link_test.cpp)
  message(STATUS "${step_output}")
  file(GLOB_RECURSE libraries LIST_DIRECTORIES false ${prefix}/lib*/libkafx.so)
  get_filename_component(libdir "${libraries}" DIRECTORY)
  separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
  step("build the link test" ${CXX} -std=c++17 ${extra_flags} ${WORK_DIR}/link_test.cpp -I${prefix}/include
    -L${libdir} -lkafx -Wl,-rpath,${libdir} -o ${WORK_DIR}/link_test)
  step("run the link test" ${WORK_DIR}/link_test)
  message(STATUS "${step_output}")
  return()
endif()

# 1. find_package(kafx) and kafx::kafx.
step("configure find_package consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/find
  ${configure_args} -DCMAKE_PREFIX_PATH=${prefix})
step("build find_package consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/find --parallel ${jobs})
step("run find_package consumer" ${WORK_DIR}/find/consumer ${WORK_DIR}/photo.png)
step("run the README's photo program" ${WORK_DIR}/find/photo ${WORK_DIR}/photo.png ${WORK_DIR}/find/lit.png)
if(NOT EXISTS ${WORK_DIR}/find/lit.png)
  message(FATAL_ERROR "the photo program wrote nothing")
endif()

# 2. pkg-config, by hand as a Makefile would.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig:${prefix}/lib64/pkgconfig)
if(STATIC)
  set(pc_static --static)
endif()
step("pkg-config flags" ${pc_env} ${PKG_CONFIG} ${pc_static} --cflags --libs kafx)
if(step_output MATCHES "-std=")
  message(FATAL_ERROR "pkg-config --cflags kafx chooses the language standard: ${step_output}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
step("pkg-config libdir" ${pc_env} ${PKG_CONFIG} --variable=libdir kafx)
string(STRIP "${step_output}" pc_libdir)
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
step("build pkg-config consumer (C++20)" ${CXX} -std=c++20 -DKAFX_CONSUMER_EXPECTS_CXX20 ${extra_flags}
  ${CONSUMER_DIR}/main.cpp ${pc_flags} -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/consumer-pc)
step("run pkg-config consumer" ${WORK_DIR}/consumer-pc)
step("build the README's photo program with pkg-config (C++20)" ${CXX} -std=c++20 ${extra_flags}
  ${CONSUMER_DIR}/photo.cpp ${pc_flags} -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/photo-pc)
step("run the README's photo program (pkg-config)" ${WORK_DIR}/photo-pc ${WORK_DIR}/photo.png ${WORK_DIR}/lit-pc.png)

if(STATIC)
  return()
endif()

# 3. add_subdirectory of the source tree.
step("configure add_subdirectory consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/subdir
  ${configure_args} -DKAFX_SOURCE_DIR=${KAFX_SOURCE_DIR})
step("build add_subdirectory consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/subdir --parallel ${jobs})
step("run add_subdirectory consumer" ${WORK_DIR}/subdir/consumer)
