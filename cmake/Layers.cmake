# The layers as build targets (docs/architecture.md).
#
#   busline_layer(NAME FOLDERS folder... [EXCLUDE file-or-folder/...] [USES layer...]
#                 [PRIVATE library...] [FENCED group...])
#
# makes the static library busline_NAME from the sources of src/<folder>/. Its
# include path holds only its own folders, the headers of the layers it USES
# and of its PRIVATE libraries: each layer's folders are reached through a
# directory of links of its own (build/layers/NAME/include), never through src/.
# Libraries whose headers sit in the compiler's default directories cannot be
# left off a path; FENCED groups (below) shadow them with headers that stop the
# compile with a message instead.
#
# Components, engine systems, models and scenario hooks register themselves
# from static initialisers. A static library drops any object file nothing
# refers to, and with it those registrations, so every layer is linked whole:
# busline_link_layers(), and USES, link through $<LINK_LIBRARY:WHOLE_ARCHIVE>.

set(BUSLINE_LAYER_DIR ${CMAKE_BINARY_DIR}/layers)

file(GLOB_RECURSE BUSLINE_ALL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
file(GLOB BUSLINE_SRC_ENTRIES LIST_DIRECTORIES true CONFIGURE_DEPENDS
  RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)

# Headers each fence group shadows, as paths under the compiler's default
# include directories.
set(BUSLINE_FENCE_sdl SDL2)
set(BUSLINE_FENCE_gl epoxy GL EGL GLES GLES2 GLES3 KHR)
set(BUSLINE_FENCE_imgui imgui)
set(BUSLINE_FENCE_bullet bullet)
set(BUSLINE_FENCE_sqlite sqlite3.h sqlite3ext.h)
set(BUSLINE_FENCE_NAME_sdl "SDL")
set(BUSLINE_FENCE_NAME_gl "OpenGL")
set(BUSLINE_FENCE_NAME_imgui "Dear ImGui")
set(BUSLINE_FENCE_NAME_bullet "Bullet")
set(BUSLINE_FENCE_NAME_sqlite "SQLite")

# The folders of src/ that none of the given layers' folders claims.
function(busline_other_folders out)
  set(folders)
  foreach(entry ${BUSLINE_SRC_ENTRIES})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${entry} AND NOT entry IN_LIST ARGN)
      list(APPEND folders ${entry})
    endif()
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Links `target` with whole layers.
function(busline_link_layers target)
  foreach(layer ${ARGN})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,busline_${layer}>")
  endforeach()
endfunction()

function(busline_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "FOLDERS;EXCLUDE;USES;PRIVATE;FENCED")
  set(target busline_${name})
  set(root ${BUSLINE_LAYER_DIR}/${name}/include)
  _busline_link_folders(${root} ${L_FOLDERS})

  set(sources)
  foreach(folder ${L_FOLDERS})
    foreach(src ${BUSLINE_ALL_SOURCES})
      if(src MATCHES "^${CMAKE_SOURCE_DIR}/src/${folder}/")
        list(APPEND sources ${src})
      endif()
    endforeach()
  endforeach()
  foreach(excluded ${L_EXCLUDE})
    if(excluded MATCHES "/$")
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${excluded}")
    else()
      list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${excluded})
    endif()
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "layer ${name}: no sources in ${L_FOLDERS}")
  endif()

  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  foreach(use ${L_USES})
    target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,busline_${use}>")
  endforeach()
  if(L_PRIVATE)
    target_link_libraries(${target} PRIVATE ${L_PRIVATE})
  endif()
  if(L_FENCED)
    _busline_fence(${name} ${L_FENCED})
    target_include_directories(${target} BEFORE PRIVATE ${BUSLINE_LAYER_DIR}/${name}/fence)
  endif()

  # For the layer checks (cmake/LayerChecks.cmake).
  list(GET sources 0 first)
  set_target_properties(${target} PROPERTIES BUSLINE_FOLDERS "${L_FOLDERS}"
                                             BUSLINE_SAMPLE_SOURCE "${first}")
  set_property(GLOBAL APPEND PROPERTY BUSLINE_LAYERS ${name})
endfunction()

# root/<folder> -> src/<folder> for each folder; nothing else stays in root.
function(_busline_link_folders root)
  file(MAKE_DIRECTORY ${root})
  file(GLOB present LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(entry ${present})
    if(NOT entry IN_LIST ARGN)
      file(REMOVE ${root}/${entry})
    endif()
  endforeach()
  foreach(folder ${ARGN})
    set(link ${root}/${folder})
    set(target ${CMAKE_SOURCE_DIR}/src/${folder})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(current STREQUAL target)
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
  endforeach()
endfunction()

# build/layers/<layer>/fence: one stopping header for each header of the groups.
function(_busline_fence layer)
  set(fence ${BUSLINE_LAYER_DIR}/${layer}/fence)
  # A group taken off the layer takes its headers with it.
  set(stamp ${BUSLINE_LAYER_DIR}/${layer}/fence.groups)
  set(previous)
  if(EXISTS ${stamp})
    file(READ ${stamp} previous)
  endif()
  if(NOT previous STREQUAL "${ARGN}")
    file(REMOVE_RECURSE ${fence})
    file(WRITE ${stamp} "${ARGN}")
  endif()
  foreach(group ${ARGN})
    if(NOT DEFINED BUSLINE_FENCE_${group})
      message(FATAL_ERROR "layer ${layer}: unknown fence group ${group}")
    endif()
    set(what ${BUSLINE_FENCE_NAME_${group}})
    foreach(system ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
      foreach(entry ${BUSLINE_FENCE_${group}})
        set(headers)
        if(IS_DIRECTORY ${system}/${entry})
          file(GLOB_RECURSE headers RELATIVE ${system} ${system}/${entry}/*)
        elseif(EXISTS ${system}/${entry})
          set(headers ${entry})
        endif()
        foreach(header ${headers})
          file(CONFIGURE OUTPUT ${fence}/${header} CONTENT
            "#error \"${header}: ${what} is not on the ${layer} layer's include path (docs/architecture.md)\"\n")
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endfunction()
