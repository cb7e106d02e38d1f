# The layer edges as tests: a file of each layer, compiled exactly as the build
# compiles that layer (its line in compile_commands.json), must compile with the
# headers it may use and must fail, on the include itself, with those it may
# not. A header of another layer stands for that layer.
#
#   busline_layer_check(LAYER ALLOWS item... REFUSES item...)
#
# An item is a layer name (one of its headers is included) or a system header
# written <like/this.h>.

function(busline_layer_check layer)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "" "ALLOWS;REFUSES")
  foreach(kind ALLOWS REFUSES)
    set(headers)
    foreach(item ${C_${kind}})
      if(item MATCHES "^<.*>$")
        list(APPEND headers ${item})
      else()
        _busline_layer_sample_header(${item} header)
        list(APPEND headers ${header})
      endif()
    endforeach()
    list(JOIN headers "|" ${kind}_list)
  endforeach()
  get_target_property(source busline_${layer} BUSLINE_SAMPLE_SOURCE)
  add_test(NAME layers/${layer}
           COMMAND ${CMAKE_COMMAND} -DCOMMANDS=${CMAKE_BINARY_DIR}/compile_commands.json
                   -DSOURCE=${source} -DLAYER=${layer} -DALLOWS=${ALLOWS_list}
                   -DREFUSES=${REFUSES_list} -DWORK=${CMAKE_BINARY_DIR}/layers/${layer}/check
                   -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
  set_tests_properties(layers/${layer} PROPERTIES TIMEOUT 120)
endfunction()

# A header of the layer, as its files include it ("folder/Name.h").
function(_busline_layer_sample_header layer out)
  get_target_property(folders busline_${layer} BUSLINE_FOLDERS)
  foreach(folder ${folders})
    file(GLOB headers RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    if(headers)
      list(SORT headers)
      list(GET headers 0 header)
      set(${out} ${header} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "layer ${layer} has no header to check with")
endfunction()

busline_layer_check(platform
  ALLOWS platform <btBulletDynamicsCommon.h> <sqlite3.h>
  REFUSES game render sound app <SDL.h> <SDL2/SDL.h> <epoxy/gl.h> <EGL/egl.h> <imgui.h>)
busline_layer_check(game
  ALLOWS game platform
  REFUSES render sound app <SDL.h> <SDL2/SDL.h> <epoxy/gl.h> <GL/gl.h> <btBulletDynamicsCommon.h>
          <bullet/btBulletDynamicsCommon.h> <sqlite3.h> <imgui.h>)
busline_layer_check(render
  ALLOWS render platform <epoxy/gl.h> <EGL/egl.h> <imgui.h>
  REFUSES game sound app <SDL.h> <SDL2/SDL.h> <btBulletDynamicsCommon.h> <sqlite3.h>)
busline_layer_check(sound
  ALLOWS sound platform <SDL.h>
  REFUSES game render app <epoxy/gl.h> <imgui.h> <btBulletDynamicsCommon.h> <sqlite3.h>)
busline_layer_check(app
  ALLOWS app game render sound platform <SDL.h> <epoxy/gl.h> <imgui.h>)
