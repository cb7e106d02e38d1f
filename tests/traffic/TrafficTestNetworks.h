#pragma once
// Small street plans for the traffic tests.
#include "world/CityPlan.h"

namespace busline {

// One straight street from z = 0 to z = length, dead ends at both ends.
inline CityPlan straightStreet(float length) {
    CityPlan plan;
    plan.nodes = {{{0.f, 0.f, 0.f}, true}, {{0.f, 0.f, length}, true}};
    plan.edges = {{0, 1}};
    planLanes(plan, 1);
    return plan;
}

// A crossroads at the origin with four arms of `arm` metres ending in dead
// ends; `signalled` puts lights on it, `priorityNorthSouth` makes the z arms a
// priority road.
inline CityPlan crossStreets(float arm, bool signalled, bool priorityNorthSouth = false) {
    CityPlan plan;
    CityNode centre{{0.f, 0.f, 0.f}, true, signalled};
    plan.nodes = {centre,
                  {{arm, 0.f, 0.f}, true},
                  {{-arm, 0.f, 0.f}, true},
                  {{0.f, 0.f, arm}, true},
                  {{0.f, 0.f, -arm}, true}};
    plan.edges = {{0, 1}, {0, 2}, {0, 3, priorityNorthSouth}, {0, 4, priorityNorthSouth}};
    planLanes(plan, 1);
    return plan;
}

}  // namespace busline
