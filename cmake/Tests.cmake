# GoogleTest programs and scenario scripts, run by `make test`.
enable_testing()
include(GoogleTest)

file(GLOB_RECURSE BUSLINE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
list(FILTER BUSLINE_TEST_SOURCES EXCLUDE REGEX ".*/tests/fuzz/.*")
# The browser's golden page is built by the browser build (cmake/Web.cmake).
list(FILTER BUSLINE_TEST_SOURCES EXCLUDE REGEX ".*/tests/web/.*")
set(BUSLINE_RENDER_TEST_SOURCES ${BUSLINE_TEST_SOURCES})
list(FILTER BUSLINE_RENDER_TEST_SOURCES INCLUDE REGEX ".*/tests/render/.*")
list(FILTER BUSLINE_TEST_SOURCES EXCLUDE REGEX ".*/tests/render/.*")

add_executable(busline_tests ${BUSLINE_TEST_SOURCES})
busline_link_layers(busline_tests app)
target_link_libraries(busline_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(busline_tests PRIVATE BUSLINE_BINARY="$<TARGET_FILE:busline>"
                                                 BUSLINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(busline_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The render tests draw the real scenes: the renderer and the game, no window.
# They look inside the renderer too, so they see its libraries.
# The GL driver is unloaded before the leak report, so its own allocations show
# without names and cannot be suppressed; the render tests keep every other
# sanitizer check.
add_executable(busline_render_tests ${BUSLINE_RENDER_TEST_SOURCES})
busline_link_layers(busline_render_tests render game)
target_link_libraries(busline_render_tests PRIVATE PkgConfig::EPOXY PkgConfig::EGL PkgConfig::IMGUI
                                                   PkgConfig::STB GTest::gtest GTest::gtest_main)
target_compile_definitions(busline_render_tests PRIVATE BUSLINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(busline_render_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

# Every scenario script is a test of its own, run by the game binary.
file(GLOB_RECURSE BUSLINE_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scenarios/*.scenario)
foreach(script ${BUSLINE_SCENARIOS})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests/scenarios ${script})
  add_test(NAME scenario/${rel} COMMAND busline scenario ${script}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(scenario/${rel} PROPERTIES TIMEOUT 300)
endforeach()

# The browser build (`make web`, in build-web/) in headless Chromium: the game
# played by pointer, keyboard and touch, and the golden scenes drawn on WebGL 2
# against the native pictures. Each test skips itself, saying what is missing,
# without Chromium, the browser build or its npm packages (tools/web-deps.sh).
# Sanitizers do not reach the browser's code, so the sanitized suite leaves
# these to the plain one. Each keeps two cores busy: Chromium's software GL.
set(BUSLINE_WEB_BUILD_DIR ${CMAKE_SOURCE_DIR}/build-web CACHE PATH
    "The browser build the browser tests open")
find_program(BUSLINE_NODE node)
if(BUSLINE_NODE AND NOT BUSLINE_SANITIZE)
  foreach(test play golden)
    add_test(NAME web/browser-${test}
             COMMAND ${BUSLINE_NODE} ${CMAKE_SOURCE_DIR}/tests/web/${test}-test.js
                     ${BUSLINE_WEB_BUILD_DIR})
    set_tests_properties(web/browser-${test} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
                         PROCESSORS 2)
  endforeach()
endif()
