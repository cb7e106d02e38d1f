# Checks of what the game does when the world around it misbehaves: a save
# folder it cannot write, another copy of the game on the same save.

# Scenario scripts that need their save folder in a given state: run.sh puts
# it in that state and runs the game's scenario runner on it.
foreach(state read_only_folder in_use)
  add_test(NAME scenario/store/${state}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/store/run.sh ${state} $<TARGET_FILE:busline>
                   ${CMAKE_SOURCE_DIR}/tests/store/${state}.scenario
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(scenario/store/${state} PROPERTIES TIMEOUT 300)
endforeach()
