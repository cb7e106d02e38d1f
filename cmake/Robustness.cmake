# Checks of what the game does when the world around it misbehaves: a save
# folder it cannot write, another copy of the game on the same save.

# Scenario scripts that need their save folder in a given state: run.sh puts
# it in that state and runs the game's scenario runner on it.
foreach(state read_only_folder in_use)
  add_test(NAME scenario/store/${state}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/store/run.sh ${state} $<TARGET_FILE:busline>
                   ${CMAKE_SOURCE_DIR}/tests/store/${state}.scenario
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(scenario/store/${state} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()

# The kill campaign: the game killed with SIGKILL at random moments, again and
# again, and the settings store checked after each kill. The crash test runs a
# few rounds of it; `make kill-campaign` runs it for half an hour.
set(BUSLINE_KILL_CAMPAIGN ${CMAKE_SOURCE_DIR}/tools/kill-campaign/KillCampaign.cpp)
add_executable(busline-kill-campaign tools/kill-campaign/main.cpp ${BUSLINE_KILL_CAMPAIGN})
target_include_directories(busline-kill-campaign PRIVATE ${CMAKE_SOURCE_DIR}/tools/kill-campaign)
# It reads the store's file itself, so it sees SQLite beside the game.
busline_link_layers(busline-kill-campaign app)
target_link_libraries(busline-kill-campaign PRIVATE PkgConfig::SQLITE Threads::Threads)
target_compile_definitions(busline-kill-campaign PRIVATE BUSLINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_sources(busline_tests PRIVATE ${BUSLINE_KILL_CAMPAIGN})
target_include_directories(busline_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/kill-campaign)
target_link_libraries(busline_tests PRIVATE PkgConfig::SQLITE)

# The fuzz build: every game library is built with coverage instrumentation and
# the sanitizers, so that the fuzzers steer by the game's own code and stop at
# the first fault in it; only the fuzzers link libFuzzer's main. It runs once
# every target exists, the fuzzers included.
if(BUSLINE_FUZZ)
  set(BUSLINE_FUZZ_LAYERS_settings_store platform)
  function(busline_instrument_for_fuzzing)
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(kind ${target} TYPE)
      if(kind MATCHES "^(OBJECT|STATIC)_LIBRARY$")
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                               -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
      elseif(kind STREQUAL "EXECUTABLE")
        if(target MATCHES "^fuzz_")
          target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                 -fno-sanitize-recover=undefined)
        endif()
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL busline_instrument_for_fuzzing)
endif()
