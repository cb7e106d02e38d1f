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
# the screenshot command (they fork and write files a browser has no use for),
# the native entry point and command line, and the EGL context of headless
# rendering (the page has its canvas).
file(GLOB_RECURSE BUSLINE_WEB_SOURCES CONFIGURE_DEPENDS src/*.cpp)
set(BUSLINE_NATIVE_ONLY
  "/src/app/Scenario[A-Za-z]*\\.cpp$" "/src/app/Screenshot\\.cpp$" "/src/app/main\\.cpp$"
  "/src/app/CommandLine\\.cpp$" "/src/render/HeadlessContext\\.cpp$"
  "/src/app/web/")
foreach(pattern ${BUSLINE_NATIVE_ONLY})
  list(FILTER BUSLINE_WEB_SOURCES EXCLUDE REGEX ${pattern})
endforeach()
# What draws, plays and opens a window: the page has it, the node program not.
set(BUSLINE_WEB_VIEW_SOURCES ${BUSLINE_WEB_SOURCES})
list(FILTER BUSLINE_WEB_VIEW_SOURCES INCLUDE REGEX "/src/(render|sound)/|/src/app/")
list(FILTER BUSLINE_WEB_SOURCES EXCLUDE REGEX "/src/(render|sound)/|/src/app/")

# Objects, not archives, so that the component types' self-registration is
# linked in, as in the native build.
add_library(busline_web_game OBJECT ${BUSLINE_WEB_SOURCES})
target_link_libraries(busline_web_game PUBLIC web::headers web::bullet web::sqlite3)

# The renderer on WebGL 2: GL ES 3.0 and GLSL ES 3.00, chosen by render/Gl.h
# and the shader prelude, and nowhere else.
add_library(busline_web_render OBJECT ${BUSLINE_WEB_VIEW_SOURCES})
target_compile_definitions(busline_web_render PUBLIC BUSLINE_GL_ES)
target_include_directories(busline_web_render SYSTEM PUBLIC ${BUSLINE_WEB_DEPS}/headers/stb)
target_link_libraries(busline_web_render PUBLIC busline_web_game web::imgui web::sdl2)
set(BUSLINE_SHADER_PRELUDE prelude-es.glsl)
include(cmake/EmbedShaders.cmake)

# The game's data, preloaded into the page's file system where the native game
# finds it: scenes and assets in the working folder, and every font file the
# game's sources name ("/usr/share/fonts/..."), at its own path, so that a face
# or fallback added to the game reaches the page with no change here. Anything
# else the page must find goes in BUSLINE_WEB_FILES (HOST_PATH@PAGE_PATH).
set(BUSLINE_WEB_FILES ${CMAKE_SOURCE_DIR}/scenes@/scenes ${CMAKE_SOURCE_DIR}/assets@/assets)
file(GLOB_RECURSE BUSLINE_FONT_SOURCES CONFIGURE_DEPENDS src/*.cpp src/*.h)
set(BUSLINE_FONTS)
foreach(source ${BUSLINE_FONT_SOURCES})
  file(STRINGS ${source} lines REGEX "\"/usr/share/fonts/[^\"]+\"")
  foreach(line ${lines})
    string(REGEX MATCHALL "\"/usr/share/fonts/[^\"]+\"" found "${line}")
    list(APPEND BUSLINE_FONTS ${found})
  endforeach()
endforeach()
list(TRANSFORM BUSLINE_FONTS REPLACE "\"" "")
list(REMOVE_DUPLICATES BUSLINE_FONTS)
# The fallback font for Chinese, Japanese and Korean (render/UiDrawer.cpp) is
# larger than the rest of the download together: the game's page fetches it
# from fonts/ once the game has started, and only the golden page preloads it.
set(BUSLINE_WEB_LATE_FONTS)
set(BUSLINE_WEB_LATE_FILES)
foreach(font ${BUSLINE_FONTS})
  if(NOT EXISTS ${font})
    message(WARNING "${font} is not on this machine; the page will play without it")
  elseif(font MATCHES "/wqy-microhei\\.ttc$")
    list(APPEND BUSLINE_WEB_LATE_FONTS ${font})
    list(APPEND BUSLINE_WEB_LATE_FILES ${font}@${font})
  else()
    list(APPEND BUSLINE_WEB_FILES ${font}@${font})
  endif()
endforeach()
# (SHELL: keeps CMake from merging the repeated option.)
list(TRANSFORM BUSLINE_WEB_FILES PREPEND "SHELL:--preload-file " OUTPUT_VARIABLE BUSLINE_WEB_PRELOAD)
list(TRANSFORM BUSLINE_WEB_LATE_FILES PREPEND "SHELL:--preload-file " OUTPUT_VARIABLE
     BUSLINE_WEB_LATE_PRELOAD)
set(BUSLINE_WEB_FETCHED)
foreach(font ${BUSLINE_WEB_LATE_FONTS})
  get_filename_component(name ${font} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/fonts/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${font} ${CMAKE_BINARY_DIR}/fonts/${name}
                     DEPENDS ${font} VERBATIM)
  list(APPEND BUSLINE_WEB_FETCHED ${CMAKE_BINARY_DIR}/fonts/${name})
endforeach()
add_custom_target(busline_web_fetched ALL DEPENDS ${BUSLINE_WEB_FETCHED})
# The packed data is made by the link: a changed scene, asset or font links
# the page again.
set(BUSLINE_WEB_DATA ${BUSLINE_FONTS})
foreach(entry ${BUSLINE_WEB_FILES})
  string(REGEX REPLACE "@.*" "" host "${entry}")
  if(IS_DIRECTORY ${host})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${host}/*)
    list(APPEND BUSLINE_WEB_DATA ${files})
  endif()
endforeach()

# Link flags of a page: WebGL 2 only; IDBFS for the saves; SDL 2.26's audio
# and its callbacks need two library functions emscripten 3.1.6 leaves out
# unless asked (named in a file: their "$" would not survive the link
# command's quoting); the HTML minifier crashes on optimised builds.
file(WRITE ${CMAKE_BINARY_DIR}/library-functions.txt "$autoResumeAudioContext\n$dynCall\n")
set(BUSLINE_WEB_PAGE_FLAGS
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  -lidbfs.js -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library-functions.txt
  -sMINIFY_HTML=0 -sEXPORTED_RUNTIME_METHODS=ccall)

# The game: build-web/busline.html and its .js, .wasm and .data, for any
# static file server; index.html leads to it.
add_executable(busline src/app/web/WebMain.cpp)
# (Objects reach only the targets that name their library themselves.)
target_link_libraries(busline PRIVATE busline_web_render busline_web_game)
set_target_properties(busline PROPERTIES SUFFIX .html)
target_link_options(busline PRIVATE ${BUSLINE_WEB_PAGE_FLAGS} ${BUSLINE_WEB_PRELOAD}
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/src/app/web/shell.html")
set_property(TARGET busline APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/web/shell.html
                                                        ${BUSLINE_WEB_DATA})
add_dependencies(busline busline_web_fetched)
file(WRITE ${CMAKE_BINARY_DIR}/index.html
  "<!doctype html><meta charset=\"utf-8\"><title>Busline</title>"
  "<meta http-equiv=\"refresh\" content=\"0; url=busline.html\"><a href=\"busline.html\">Busline</a>\n")

# The golden images drawn on WebGL 2 (goldens.html?NAME), for the browser
# test that compares them with the native ones: the render test's own steps.
add_executable(busline_goldens tests/web/GoldenPage.cpp tests/render/Goldens.cpp)
target_link_libraries(busline_goldens PRIVATE busline_web_render busline_web_game)
set_target_properties(busline_goldens PROPERTIES OUTPUT_NAME goldens SUFFIX .html)
target_link_options(busline_goldens PRIVATE ${BUSLINE_WEB_PAGE_FLAGS} ${BUSLINE_WEB_PRELOAD}
  ${BUSLINE_WEB_LATE_PRELOAD} "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/tests/render@/tests/render" -sEXPORTED_RUNTIME_METHODS=FS)
file(GLOB_RECURSE BUSLINE_GOLDEN_DATA CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/render/*)
set_property(TARGET busline_goldens APPEND PROPERTY LINK_DEPENDS ${BUSLINE_WEB_DATA}
                                                                ${BUSLINE_GOLDEN_DATA})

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
