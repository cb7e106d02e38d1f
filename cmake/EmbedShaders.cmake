# The renderer's shaders are files under src/render/shaders, built into the
# game as text: a build step writes them into one source file in the build
# folder, again whenever one of them changes. The same file is that step's
# script (cmake -P) and, when included, declares it.
#
# Every program starts with "prelude.glsl", the GLSL version line: the build
# embeds one of the preludes under that name (BUSLINE_SHADER_PRELUDE, the
# desktop's by default) and none of the others.

if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB shaders RELATIVE ${SHADER_DIR} ${SHADER_DIR}/*.glsl ${SHADER_DIR}/*.vert
       ${SHADER_DIR}/*.frag)
  list(FILTER shaders EXCLUDE REGEX "^prelude")
  list(APPEND shaders prelude.glsl)
  list(SORT shaders)
  set(entries "")
  foreach(name ${shaders})
    set(file ${name})
    if(name STREQUAL "prelude.glsl")
      set(file ${PRELUDE})
    endif()
    file(READ ${SHADER_DIR}/${file} text)
    string(FIND "${text}" ")glsl\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${name}: the text )glsl\" cannot be embedded")
    endif()
    string(APPEND entries "    {\"${name}\", R\"glsl(${text})glsl\"},\n")
  endforeach()
  file(WRITE ${OUTPUT}.tmp
"// Made by cmake/EmbedShaders.cmake from src/render/shaders: edit those files.
#include \"render/ShaderSources.h\"

namespace busline {
namespace {
struct Embedded {
    std::string_view name, text;
};
const Embedded kShaders[] = {
${entries}};
}  // namespace

std::string_view shaderSource(std::string_view name) {
    for (const Embedded& s : kShaders)
        if (s.name == name) return s.text;
    return {};
}

}  // namespace busline
")
  file(RENAME ${OUTPUT}.tmp ${OUTPUT})
  return()
endif()

set(BUSLINE_SHADER_DIR ${CMAKE_SOURCE_DIR}/src/render/shaders)
if(NOT BUSLINE_SHADER_PRELUDE)
  set(BUSLINE_SHADER_PRELUDE prelude.glsl)
endif()
file(GLOB BUSLINE_SHADER_FILES CONFIGURE_DEPENDS ${BUSLINE_SHADER_DIR}/*.glsl
     ${BUSLINE_SHADER_DIR}/*.vert ${BUSLINE_SHADER_DIR}/*.frag)
set(BUSLINE_SHADER_SOURCE ${CMAKE_BINARY_DIR}/generated/render/ShaderSources.cpp)
add_custom_command(
  OUTPUT ${BUSLINE_SHADER_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DSHADER_DIR=${BUSLINE_SHADER_DIR} -DOUTPUT=${BUSLINE_SHADER_SOURCE}
          -DPRELUDE=${BUSLINE_SHADER_PRELUDE} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${BUSLINE_SHADER_FILES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the shaders")
# The renderer's own target where the build has one.
if(TARGET busline_render)
  target_sources(busline_render PRIVATE ${BUSLINE_SHADER_SOURCE})
else()
  target_sources(busline_web_render PRIVATE ${BUSLINE_SHADER_SOURCE})
endif()
