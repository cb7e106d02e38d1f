# The browser build, configured by `make web` with Debian's emscripten
# (emcmake cmake -S . -B build-web). Its libraries are the ones
# tools/web-deps.sh builds from Debian's source packages; nothing comes from
# pkg-config or from the host's library folders.
set(BUSLINE_WEB_DEPS ${CMAKE_SOURCE_DIR}/build-web/deps CACHE PATH
    "Libraries built by tools/web-deps.sh")
get_filename_component(BUSLINE_WEB_DEPS ${BUSLINE_WEB_DEPS} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
foreach(dep sdl2 bullet sqlite3 imgui headers)
  if(NOT EXISTS ${BUSLINE_WEB_DEPS}/${dep})
    message(FATAL_ERROR "${BUSLINE_WEB_DEPS}/${dep} is missing: run tools/web-deps.sh")
  endif()
endforeach()

function(busline_web_library name)
  cmake_parse_arguments(L "" "" "INCLUDE;LIBS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  target_include_directories(${name} SYSTEM INTERFACE ${L_INCLUDE})
  target_link_libraries(${name} INTERFACE ${L_LIBS})
endfunction()
set(D ${BUSLINE_WEB_DEPS})
busline_web_library(web::headers INCLUDE ${D}/headers)
busline_web_library(web::bullet INCLUDE ${D}/bullet/include/bullet
  LIBS ${D}/bullet/lib/libBulletDynamics.a ${D}/bullet/lib/libBulletCollision.a
       ${D}/bullet/lib/libLinearMath.a)
busline_web_library(web::sqlite3 INCLUDE ${D}/sqlite3/include LIBS ${D}/sqlite3/lib/libsqlite3.a)
busline_web_library(web::sdl2 INCLUDE ${D}/sdl2/include/SDL2 LIBS ${D}/sdl2/lib/libSDL2.a)
busline_web_library(web::imgui INCLUDE ${D}/imgui/include/imgui
  LIBS ${D}/imgui/lib/libimgui.a ${D}/imgui/lib/libstb.a web::sdl2)

# The game throws and catches (scene files that do not load, for one), and
# emscripten leaves catching off unless asked. libc++ 13 warns about the
# coroutine types it provides that platform/CompatStd.h hands to the game;
# they are the ones this compiler has.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

include(cmake/InstallDirs.cmake)
include_directories(${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
include(cmake/BuildSettings.cmake)

# What the browser build leaves out, all in one place: the scenario runner and
# the screenshot command (they fork and write files a browser has no use for)
# and the native entry point; the renderer, the window, the UI drawer and the
# sound mixer until they have their WebGL 2 and Web Audio paths.
file(GLOB_RECURSE BUSLINE_WEB_SOURCES CONFIGURE_DEPENDS src/*.cpp)
set(BUSLINE_NATIVE_ONLY
  "/src/app/Scenario[A-Za-z]*\\.cpp$" "/src/app/Screenshot\\.cpp$" "/src/app/main\\.cpp$"
  "/src/app/CommandLine\\.cpp$"
  "/src/render/" "/src/sound/" "/src/app/Window\\.cpp$" "/src/app/web/")
foreach(pattern ${BUSLINE_NATIVE_ONLY})
  list(FILTER BUSLINE_WEB_SOURCES EXCLUDE REGEX ${pattern})
endforeach()

# Objects, not an archive, so that the component types' self-registration is
# linked in, as in the native build.
add_library(busline_web_game OBJECT ${BUSLINE_WEB_SOURCES})
target_link_libraries(busline_web_game PUBLIC web::headers web::bullet web::sqlite3)

# The autopilot playing missions headless, for node: the game's rules, physics
# and store with no renderer, and no scenario runner.
add_executable(busline_headless src/app/web/HeadlessMain.cpp)
target_link_libraries(busline_headless PRIVATE busline_web_game)
target_link_options(busline_headless PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  -sNODERAWFS=1 -sENVIRONMENT=node)

# `make web-test`: one mission under node. Node 20 would fetch the .wasm as a
# URL, which fails for a file; the flag makes it read the file.
enable_testing()
add_test(NAME web/headless-mission
         COMMAND node --no-experimental-fetch $<TARGET_FILE:busline_headless> --missions 1
                 --seconds 600 --data-dir ${CMAKE_BINARY_DIR}/headless-data
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(web/headless-mission PROPERTIES TIMEOUT 300
                     ENVIRONMENT NODE_PATH=/usr/share/nodejs)
