#include "pedestrians/PopulationManager.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <glm/geometric.hpp>

#include "pedestrians/Gizmos.h"
#include "pedestrians/PathPeople.h"
#include "pedestrians/PersonAI.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/graphics/DebugDraw.h"

namespace busline {
namespace {

struct CityOptions {
    int paths = 40;
    int waypointsPerPath = 50;
    float size = 300.f;  // side of the square the waypoints lie in
    int maxPeople = 15;
    float spawnInterval = 1.f;
    float spawnRadius = 10.f;
};

// What one frame left behind, as a script or the renderer would see it.
struct FrameRecord {
    std::vector<glm::vec3> walkers;
    std::vector<glm::vec3> standing;
    std::vector<double> timers;
    uint64_t nextRandom = 0;
    bool operator==(const FrameRecord&) const = default;
};

// A street grid of random paths, a bus on a random drive through it, walker
// templates forwards and backwards, standing-person spots. The layout and the
// drive come from their own generator, so both runs see the same city.
std::vector<FrameRecord> drive(bool reference, const CityOptions& o, uint64_t seed, int frames) {
    Engine engine;
    engine.loadEmpty();
    std::mt19937 layout(uint32_t(seed * 7919u + 1u));
    std::uniform_real_distribution<float> coord(0.f, o.size), unit(-1.f, 1.f);
    Scene& scene = engine.scene();

    SceneObject& bus = scene.createObject("Bus");
    bus.setPosition({o.size * 0.5f, 0.f, o.size * 0.5f});
    SceneObject& forward = scene.createObject("Walker");
    forward.setPosition({0, -100, 0});
    forward.addComponent<PersonAI>()->speed = 1.5f;
    SceneObject& backward = scene.createObject("WalkerBack");
    backward.setPosition({0, -100, 0});
    PersonAI* back = backward.addComponent<PersonAI>();
    back->reverse = true;
    back->speed = 3.f;
    SceneObject& standing = scene.createObject("Standing");
    standing.setPosition({0, -100, 0});

    std::vector<PathPeople*> paths;
    for (int p = 0; p < o.paths; ++p) {
        SceneObject& node = scene.createObject("Path");
        PathPeople* path = node.addComponent<PathPeople>();
        path->looped = (p % 3) != 0;
        glm::vec3 at(coord(layout), 0.f, coord(layout));
        for (int w = 0; w < o.waypointsPerPath; ++w) {
            at += glm::vec3(unit(layout) * 6.f, unit(layout) * 0.2f, unit(layout) * 6.f);
            path->AddWaypoint(at);
        }
        paths.push_back(path);
    }
    // A waypoint shared by two paths keeps one cool-down.
    paths[1]->waypoints.push_back(paths[0]->waypoints[3]);

    SceneObject& crowdNode = scene.createObject("Crowd");
    PopulationManager* crowd = crowdNode.addComponent<PopulationManager>();
    crowd->useReferenceSearch = reference;
    crowd->player = Ref<SceneObject>(&bus);
    for (PathPeople* p : paths) crowd->paths.push_back(Ref<PathPeople>(p));
    crowd->personPrefabs = {Ref<SceneObject>(&forward), Ref<SceneObject>(&backward)};
    // Standing persons without components: the plain form makes and removes
    // far ones within one frame, which the scene cannot yet do safely for
    // objects whose components are still waiting for their start step.
    SceneObject& standing2 = scene.createObject("Standing2");
    standing2.setPosition({0, -100, 0});
    crowd->idlePersonPrefabs = {Ref<SceneObject>(&standing), Ref<SceneObject>(&standing2)};
    for (int i = 0; i < 12; ++i) {
        SceneObject& spot = scene.createObject("Spot");
        spot.setPosition({coord(layout), 0.f, coord(layout)});
        crowd->idleSpawnPoints.push_back(Ref<SceneObject>(&spot));
    }
    crowd->maxPeople = o.maxPeople;
    crowd->spawnInterval = o.spawnInterval;
    crowd->spawnRadius = o.spawnRadius;
    crowd->frontAngle = 120.f;

    std::vector<FrameRecord> out;
    float heading = 0.f;
    for (int f = 0; f < frames; ++f) {
        heading += unit(layout) * 0.15f;
        bus.setEulerAngles({0.f, glm::degrees(heading), 0.f});
        bus.setPosition(bus.position() + bus.forward() * 0.4f);
        if (f % 97 == 50) bus.setPosition({coord(layout), 0.f, coord(layout)});  // towed elsewhere
        // The city changes under the manager now and then.
        if (f == 150) paths[2]->AddWaypoint(bus.position() + bus.forward() * 6.f);
        if (f == 220) scene.destroy(*paths[4]->waypoints[10].get());
        if (f == 300) crowd->paths.erase(crowd->paths.begin() + 5);
        if (f == 360) scene.destroy(paths[6]->gameObject());
        if (f == 420 && !crowd->walkers().empty()) scene.destroy(*crowd->walkers()[0].get());
        engine.frame();

        FrameRecord r;
        for (auto& w : crowd->walkers()) r.walkers.push_back(w->position());
        for (auto& s : crowd->standingPersons()) r.standing.push_back(s->position());
        r.timers = crowd->waypointTimers();
        std::mt19937_64 copy = crowd->randomStream().engine();
        r.nextRandom = copy();
        out.push_back(std::move(r));
    }
    return out;
}

void expectSameRuns(const CityOptions& o, uint64_t seed, int frames) {
    const auto fast = drive(false, o, seed, frames);
    const auto plain = drive(true, o, seed, frames);
    ASSERT_EQ(fast.size(), plain.size());
    size_t spawnedFrames = 0;
    for (size_t f = 0; f < fast.size(); ++f) {
        ASSERT_EQ(fast[f].walkers, plain[f].walkers) << "walkers differ in frame " << f;
        ASSERT_EQ(fast[f].standing, plain[f].standing) << "standing persons differ in frame " << f;
        ASSERT_EQ(fast[f].timers, plain[f].timers) << "cool-downs differ in frame " << f;
        ASSERT_EQ(fast[f].nextRandom, plain[f].nextRandom) << "random draws differ in frame " << f;
        if (f > 0 && fast[f].walkers.size() > fast[f - 1].walkers.size()) ++spawnedFrames;
    }
    // The drive must actually exercise spawning, or the comparison proves little.
    EXPECT_GT(spawnedFrames, 20u);
}

TEST(PopulationManagerTest, GridSearchMatchesVisitingEveryWaypoint) {
    Log::setEcho(false);
    for (uint64_t seed : {1u, 2u, 3u}) expectSameRuns(CityOptions{}, seed, 600);
}

TEST(PopulationManagerTest, GridSearchMatchesInACrowdedStreet) {
    // Many walkers near the bus, so the proximity test goes through the buckets.
    Log::setEcho(false);
    CityOptions o;
    o.paths = 30;
    o.waypointsPerPath = 40;
    o.size = 40.f;
    o.maxPeople = 80;
    o.spawnInterval = 0.3f;
    o.spawnRadius = 12.f;
    for (uint64_t seed : {4u, 5u}) expectSameRuns(o, seed, 500);
}

TEST(PopulationManagerTest, FarStandingPersonsAreNotMadeEachFrame) {
    Log::setEcho(false);
    std::vector<uint64_t> nextRandom;
    for (bool reference : {false, true}) {
        Engine engine;
        engine.loadEmpty();
        Scene& scene = engine.scene();
        SceneObject& bus = scene.createObject("Bus");
        SceneObject& person = scene.createTemplate("Person");
        SceneObject& far = scene.createObject("Far");
        far.setPosition({0, 0, 20});
        PopulationManager* crowd = scene.createObject("Crowd").addComponent<PopulationManager>();
        crowd->useReferenceSearch = reference;
        crowd->player = Ref<SceneObject>(&bus);
        crowd->idlePersonPrefabs = {Ref<SceneObject>(&person)};
        crowd->idleSpawnPoints = {Ref<SceneObject>(&far)};
        engine.frame();
        const uint64_t before = scene.createObject("Probe").id();
        for (int i = 0; i < 100; ++i) engine.frame();
        const uint64_t after = scene.createObject("Probe").id();
        EXPECT_TRUE(crowd->standingPersons().empty());
        // The plain form copies and removes a person in every frame; ours makes none.
        EXPECT_EQ(after - before, reference ? 101u : 1u);
        std::mt19937_64 copy = crowd->randomStream().engine();
        nextRandom.push_back(copy());
    }
    // Either way the template pick is drawn once a frame.
    EXPECT_EQ(nextRandom[0], nextRandom[1]);
}

TEST(PopulationManagerTest, DebugShapesOnlyWhenAskedFor) {
    Log::setEcho(false);
    Engine engine;
    engine.loadEmpty();
    Scene& scene = engine.scene();
    SceneObject& bus = scene.createObject("Bus");
    PopulationManager* crowd = scene.createObject("Crowd").addComponent<PopulationManager>();
    crowd->player = Ref<SceneObject>(&bus);
    PathPeople* path = scene.createObject("Path").addComponent<PathPeople>();
    path->AddWaypoint({0, 0, 30});
    PathPeople* loop = scene.createObject("Loop").addComponent<PathPeople>();
    loop->looped = true;
    for (glm::vec3 p : {glm::vec3(40, 0, 0), glm::vec3(44, 0, 0), glm::vec3(44, 0, 4)})
        loop->AddWaypoint(p);

    DebugDraw::clear();
    engine.frame();
    EXPECT_TRUE(DebugDraw::lines().empty());

    Gizmos::setEnabled(true);
    engine.frame();
    Gizmos::setEnabled(false);
    auto count = [](glm::vec4 colour, float length) {
        int n = 0;
        for (auto& l : DebugDraw::lines())
            if (l.color == colour &&
                (length < 0 || std::abs(glm::distance(l.a, l.b) - length) < 1e-3f))
                ++n;
        return n;
    };
    // The looped path: three red joins, the last back to the first; the open
    // one-waypoint path draws nothing.
    EXPECT_EQ(count({1, 0, 0, 1}, 4.f), 2);
    EXPECT_EQ(count({1, 0, 0, 1}, std::sqrt(32.f)), 1);
    // The manager's cone edges: blue of spawnRadius, cyan of spawnRadiusToRemove.
    EXPECT_EQ(count({0, 0, 1, 1}, 10.f), 2);
    EXPECT_EQ(count({0, 1, 1, 1}, 15.f), 2);
    EXPECT_GT(count({0, 1, 0, 1}, -1.f), 0);
    EXPECT_GT(count({1, 235.f / 255.f, 4.f / 255.f, 1}, -1.f), 0);
    // The cone edges lie 22.5 degrees either side of the heading (+z).
    for (auto& l : DebugDraw::lines()) {
        if (l.color == glm::vec4(0, 0, 1, 1) && std::abs(glm::distance(l.a, l.b) - 10.f) < 1e-3f) {
            EXPECT_NEAR(std::abs(l.b.x), 10.f * std::sin(glm::radians(22.5f)), 1e-3f);
        }
    }
    DebugDraw::clear();
}

}  // namespace
}  // namespace busline
