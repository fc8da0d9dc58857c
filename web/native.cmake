# The native side of the web build: kafx-play-frame paints the playground's
# replay as the page's module does, and the page's test in headless
# Chromium compares the two. The page itself comes from the WebAssembly
# build (scripts/web), in KAFX_WEB_PLAY_DIR.
add_executable(kafx-play-frame play_frame.cpp ${KAFX_PLAY_SCENE_SOURCES})
target_compile_options(kafx-play-frame PRIVATE ${KAFX_CXX_FLAGS})
target_include_directories(kafx-play-frame PRIVATE ${KAFX_PLAY_SCENE_INCLUDES})
target_link_libraries(kafx-play-frame PRIVATE kafx_static)

set(KAFX_WEB_PLAY_DIR ${PROJECT_SOURCE_DIR}/build-web/web/play CACHE PATH
    "The playground's page as the WebAssembly build writes it (scripts/web)")

if(KAFX_BUILD_TESTS)
  find_program(KAFX_CHROMIUM NAMES chromium chromium-browser)
  find_program(KAFX_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(KAFX_PYTHON3 NAMES python3)
  if(KAFX_CHROMIUM AND KAFX_PYTHON3)
    add_test(NAME web.playground_in_chromium
             COMMAND ${KAFX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/browser_test.py
                     --page ${KAFX_WEB_PLAY_DIR}/play.html --frame-tool $<TARGET_FILE:kafx-play-frame>
                     --out ${CMAKE_CURRENT_BINARY_DIR}/browser-test --chromium ${KAFX_CHROMIUM})
    set_tests_properties(web.playground_in_chromium PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  else()
    message(STATUS "Chromium or Python 3 not found: the playground's browser test is left out")
  endif()
endif()
