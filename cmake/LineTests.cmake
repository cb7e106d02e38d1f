# The line mode across two launches of the game: a shift driven to its report,
# then a second launch on the same save folder that finds the best result and
# the timetables kept.
add_test(NAME scenario/line/restart_keeps_best
         COMMAND ${CMAKE_SOURCE_DIR}/tests/line/restart.sh $<TARGET_FILE:busline>
                 ${CMAKE_SOURCE_DIR}/tests/line/shift_first_run.scenario
                 ${CMAKE_SOURCE_DIR}/tests/line/shift_second_run.scenario
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(scenario/line/restart_keeps_best PROPERTIES TIMEOUT 300)
