# The traffic soak: the autopilot plays in cities of many seeds with many cars,
# headless, while the traffic is checked for lock-ups, overlaps and cars off
# their lanes. `make traffic-soak` runs it at full length (20 seeds of 30
# minutes of game time with 80 cars); a short run of it is one of the tests.
set(BUSLINE_TRAFFIC_SOAK ${CMAKE_SOURCE_DIR}/tools/traffic-soak/TrafficSoak.cpp)
add_executable(busline-traffic-soak tools/traffic-soak/main.cpp ${BUSLINE_TRAFFIC_SOAK})
target_include_directories(busline-traffic-soak PRIVATE ${CMAKE_SOURCE_DIR}/tools/traffic-soak)
busline_link_layers(busline-traffic-soak app)
target_sources(busline_tests PRIVATE ${BUSLINE_TRAFFIC_SOAK})
target_include_directories(busline_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/traffic-soak)
