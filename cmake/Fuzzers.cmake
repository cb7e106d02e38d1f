# libFuzzer programs, one per tests/fuzz/*.cpp, run by `make fuzz` (clang).
# The scene loader is fuzzed with the game's component types registered, so
# that inputs naming them reach their fields.
set(BUSLINE_FUZZ_LAYERS_scene_loader game)
set(BUSLINE_FUZZ_LAYERS_scenario_parser app)

file(GLOB BUSLINE_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
foreach(src ${BUSLINE_FUZZERS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(fuzz_${name} ${src})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  if(DEFINED BUSLINE_FUZZ_LAYERS_${name})
    busline_link_layers(fuzz_${name} ${BUSLINE_FUZZ_LAYERS_${name}})
  else()
    busline_link_layers(fuzz_${name} app)
  endif()
endforeach()
