// The walkers' paths the city lays out keep to the pavements: the only road
// they go over is a crossing, where cars give way to them. A leg across a lane
// anywhere else puts a walker in front of cars that do not expect one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "pedestrians/PathPeople.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "world/CityGenerator.h"
#include "world/CityPlan.h"

namespace busline {
namespace {

float distanceToStreets(const CityPlan& plan, const glm::vec3& p) {
    float best = 1e9f;
    const glm::vec3 q(p.x, 0.f, p.z);
    for (const CityEdge& e : plan.edges) {
        const glm::vec3 a = plan.nodes[size_t(e.a)].position,
                        ab = plan.nodes[size_t(e.b)].position - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 0.f ? std::clamp(glm::dot(q - a, ab) / len2, 0.f, 1.f) : 0.f;
        best = std::min(best, glm::distance(q, a + ab * t));
    }
    return best;
}

bool onACrossing(const CityPlan& plan, const glm::vec3& p) {
    for (const CityCrossing& c : plan.crossings) {
        const glm::vec3 d(p.x - c.centre.x, 0.f, p.z - c.centre.z);
        const glm::vec3 along(-c.across.z, 0.f, c.across.x);
        if (std::abs(glm::dot(d, c.across)) <= c.length * 0.5f + 1.f &&
            std::abs(glm::dot(d, along)) <= c.width * 0.5f + 0.5f)
            return true;
    }
    return false;
}

TEST(CityWalkways, WalkersGoOverTheRoadOnlyAtCrossings) {
    Log::setEcho(false);
    // A walker's half width: its body must stay off the road, not only its centre.
    const float offRoad = CityPlan::kRoadWidth * 0.5f + 0.25f;
    for (int seed : {3, 8, 14, 15}) {
        Scene scene("t", -1);
        const std::string text =
            R"({ "objects": [ { "name": "City", "components": [ { "type": "CityGenerator",
                 "crossingWalks": true, "seed": )" +
            std::to_string(seed) + " } ] } ] }";
        const SceneLoadResult r = SceneLoader::loadText(text, "city.json", scene);
        ASSERT_TRUE(r.ok) << r.error;
        scene.awakeAll();
        auto* city = scene.findComponent<CityGenerator>();
        ASSERT_NE(city, nullptr);
        const CityPlan& plan = city->plan();
        ASSERT_GT(plan.ringRadius, 0.f);
        int paths = 0;
        for (PathPeople* path : scene.componentsOfType<PathPeople>()) {
            const auto& w = path->waypoints;
            ++paths;
            const size_t legs = path->looped ? w.size() : w.size() - 1;
            for (size_t i = 0; i < legs; ++i) {
                const glm::vec3 a = w[i]->position(), b = w[(i + 1) % w.size()]->position();
                const float length = glm::distance(a, b);
                bool reported = false;
                for (float s = 0.f; s <= length && !reported; s += 0.25f) {
                    const glm::vec3 p = a + (b - a) * (length > 0.f ? s / length : 0.f);
                    if (distanceToStreets(plan, p) >= offRoad || onACrossing(plan, p)) continue;
                    ADD_FAILURE() << "seed " << seed << ": " << path->gameObject().name()
                                  << " leg " << i << " is on the road at " << p.x << ", " << p.z;
                    reported = true;
                }
            }
        }
        EXPECT_GT(paths, 10) << "seed " << seed;
    }
}

}  // namespace
}  // namespace busline
