# The WebAssembly build: the library, its tests that need no files (run
# under node), the playground's module and page, and the benchmark's runner.
# The image-file readers stay out: on a page the browser decodes pictures
# and hands kafx their pixels.

# The library catches std::bad_alloc to report a failed allocation by its
# result, so exceptions are caught here too (Emscripten's default turns
# every throw into an abort), with WebAssembly's own exception handling:
# Emscripten's older scheme (-fexceptions) sends every call that may unwind
# through JavaScript, about a tenth of a frame of the playground. Every
# browser of the last years and node run both. Everything is compiled and
# linked alike.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# WebAssembly SIMD (128-bit): the kernel table's simd128 forms, and
# vectorised loops elsewhere; KAFX_DISABLE=simd128 in node's environment
# picks the plain forms. Bulk memory: a large copy or fill is one
# memory.copy or memory.fill instruction instead of a call out to
# JavaScript. Float roundings stay exact: -ffp-contract=off (KAFX_CXX_FLAGS)
# and never -ffast-math, as natively.
add_compile_options(-msimd128 -mbulk-memory)
add_link_options(-mbulk-memory)

# ---- The library ----------------------------------------------------------
file(GLOB KAFX_WEB_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/kafx/*/*.cpp
  ${PROJECT_SOURCE_DIR}/src/kafx/*/detail/*.cpp)
list(FILTER KAFX_WEB_SOURCES EXCLUDE REGEX "/src/kafx/images/")

# One static library: a WebAssembly program is linked whole, and the tests
# reach the library's private functions through it too.
add_library(kafx_static STATIC ${KAFX_WEB_SOURCES})
target_compile_options(kafx_static PRIVATE ${KAFX_CXX_FLAGS})
target_include_directories(kafx_static PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(kafx_static PUBLIC KAFX_STATIC)
target_compile_features(kafx_static PUBLIC cxx_std_17)
add_library(kafx::kafx ALIAS kafx_static)

# Memory grows with the pictures handed in.
set(KAFX_WEB_LINK_FLAGS -sALLOW_MEMORY_GROWTH=1)

# ---- Tests under node -----------------------------------------------------
if(KAFX_BUILD_TESTS)
  include(${CMAKE_CURRENT_SOURCE_DIR}/tests.cmake)
endif()

# The rest is the project's own: a project that adds kafx as a subdirectory
# gets the library alone.
if(NOT KAFX_BUILD_EXAMPLES)
  return()
endif()

# ---- The playground -------------------------------------------------------
# play/ holds the whole page, as scripts/demo copies it beside the gallery:
# play.html, play.js, and the module kafx-play.js with its kafx-play.wasm.
set(KAFX_PLAY_DIR ${CMAKE_CURRENT_BINARY_DIR}/play)
add_executable(kafx-play play_module.cpp ${KAFX_PLAY_SCENE_SOURCES})
target_compile_options(kafx-play PRIVATE ${KAFX_CXX_FLAGS})
target_include_directories(kafx-play PRIVATE ${KAFX_PLAY_SCENE_INCLUDES})
target_link_libraries(kafx-play PRIVATE kafx_static)
# A factory function the page calls (createKafxPlay), for a browser only.
target_link_options(kafx-play PRIVATE ${KAFX_WEB_LINK_FLAGS} -sMODULARIZE=1 -sEXPORT_NAME=createKafxPlay
                    -sENVIRONMENT=web)
set_target_properties(kafx-play PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAFX_PLAY_DIR})
foreach(file play.html play.js)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${file} ${KAFX_PLAY_DIR}/${file} COPYONLY)
endforeach()

# ---- The benchmark's runner -----------------------------------------------
# The playground's default scene painted for a number of frames under node;
# prints its time (bench/web_cases.cpp runs it beside the native scene).
add_executable(kafx-play-bench play_bench.cpp ${KAFX_PLAY_SCENE_SOURCES})
target_compile_options(kafx-play-bench PRIVATE ${KAFX_CXX_FLAGS})
target_include_directories(kafx-play-bench PRIVATE ${KAFX_PLAY_SCENE_INCLUDES})
target_link_libraries(kafx-play-bench PRIVATE kafx_static)
target_link_options(kafx-play-bench PRIVATE ${KAFX_WEB_LINK_FLAGS} -sENVIRONMENT=node)

# ---- docs/web.md's program ------------------------------------------------
# Built as the page would link it and run under node by its test.
add_executable(kafx-canvas-lens snippet/canvas_lens.cpp)
target_compile_options(kafx-canvas-lens PRIVATE ${KAFX_CXX_FLAGS})
target_link_libraries(kafx-canvas-lens PRIVATE kafx::kafx)
target_link_options(kafx-canvas-lens PRIVATE ${KAFX_WEB_LINK_FLAGS} -sMODULARIZE=1 -sEXPORT_NAME=createKafxLens
                    "-sEXPORTED_FUNCTIONS=_malloc,_free")
if(KAFX_BUILD_TESTS)
  add_test(NAME web.canvas_lens_snippet
           COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_CURRENT_SOURCE_DIR}/snippet/canvas_lens_test.js
                   $<TARGET_FILE:kafx-canvas-lens>)
endif()
