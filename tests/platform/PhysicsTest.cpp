#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace busline {
namespace {

// Writes every trigger callback it gets into a shared journal.
std::vector<std::string>* gJournal = nullptr;

class TriggerProbe : public Component {
public:
    int enters = 0, exits = 0;
    std::string lastOther;

protected:
    void onTriggerEnter(SceneObject& other) override {
        ++enters;
        lastOther = other.name();
        if (gJournal) gJournal->push_back("enter " + gameObject().name() + "<-" + other.name());
    }
    void onTriggerExit(SceneObject& other) override {
        ++exits;
        lastOther = other.name();
        if (gJournal) gJournal->push_back("exit " + gameObject().name() + "<-" + other.name());
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() {
        Log::setEcho(false);
        engine.loadEmpty("physics");
        gJournal = &journal;
    }
    ~PhysicsTest() override { gJournal = nullptr; }

    Scene& scene() { return engine.scene(); }
    PhysicsWorld& physics() { return *engine.system<PhysicsWorld>(); }

    SceneObject& ground() {
        SceneObject& g = scene().createObject("Ground");
        g.setPosition({0, -0.5f, 0});
        g.addComponent<BoxCollider>()->setSize({400, 1, 400});
        return g;
    }
    SceneObject& box(const std::string& name, glm::vec3 at, float mass = 1.f) {
        SceneObject& o = scene().createObject(name);
        o.setPosition(at);
        o.addComponent<BoxCollider>();
        o.addComponent<RigidBody>()->mass = mass;
        return o;
    }
    SceneObject& zone(const std::string& name, glm::vec3 at, glm::vec3 size) {
        SceneObject& o = scene().createObject(name);
        o.setPosition(at);
        auto* c = o.addComponent<BoxCollider>();
        c->setSize(size);
        c->setTrigger(true);
        o.addComponent<TriggerProbe>();
        return o;
    }
    void run(double seconds) {
        const int n = int(std::lround(seconds * 60));
        for (int i = 0; i < n; ++i) engine.frame();
    }
    static bool logged(const std::string& part) {
        for (auto& l : Log::lines())
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }

    Engine engine;
    std::vector<std::string> journal;
};

TEST_F(PhysicsTest, KinematicSwitchesBothWays) {
    ground();
    SceneObject& o = box("Crate", {0, 10, 0});
    auto* rb = o.getComponent<RigidBody>();
    run(0.5);
    const float fallen = o.position().y;
    EXPECT_LT(fallen, 9.f);

    rb->setKinematic(true);
    run(0.5);
    EXPECT_NEAR(o.position().y, fallen, 1e-4f) << "a kinematic body holds still";

    // Kinematic bodies follow their object, as a tween moves it.
    o.setPosition({5, 3, 0});
    run(0.1);
    const RaycastHit hit = physics().raycast({5, 8, 0}, {0, -1, 0}, 20.f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.object, &o);
    EXPECT_NEAR(hit.point.y, 3.5f, 0.05f);

    rb->setKinematic(false);
    run(0.5);
    EXPECT_LT(o.position().y, 2.5f) << "dynamic again: it falls";
}

TEST_F(PhysicsTest, BodyAddedKinematicFallsOnceDynamic) {
    ground();
    SceneObject& o = scene().createObject("Crate");
    o.setActive(false);
    o.setPosition({0, 10, 0});
    o.addComponent<BoxCollider>();
    auto* rb = o.addComponent<RigidBody>();
    rb->setKinematic(true);
    o.setActive(true);
    run(0.5);
    EXPECT_FLOAT_EQ(o.position().y, 10.f);
    rb->setKinematic(false);
    run(0.5);
    EXPECT_LT(o.position().y, 9.f);
}

TEST_F(PhysicsTest, DragIsAFactorPerStepNotAStop) {
    struct Case {
        float drag;
        float after1s;  // speed left of 10 m/s
    };
    for (const Case c :
         {Case{5.f, 10.f * float(std::pow(1.0 / (1.0 + 5.0 / 60), 60))},
          Case{0.01f, 10.f * float(std::pow(1.0 / (1.0 + 0.01 / 60), 60))}, Case{0.f, 10.f}}) {
        engine.loadEmpty("drag");
        SceneObject& o = box("Puck", {0, 5, 0});
        auto* rb = o.getComponent<RigidBody>();
        rb->useGravity = false;
        rb->setDrag(c.drag);
        rb->setVelocity({10, 0, 0});
        run(1.0);
        const float v = glm::length(rb->velocity());
        EXPECT_NEAR(v, c.after1s, c.after1s * 0.02f) << "drag " << c.drag;
        EXPECT_GT(v, 0.05f) << "drag " << c.drag << " must not freeze the body";
    }
}

TEST_F(PhysicsTest, InterpolationSmoothsFramesBetweenSteps) {
    engine.setFrameSeconds(1.0 / 120);  // two frames per step
    for (bool on : {false, true}) {
        engine.loadEmpty("interp");
        SceneObject& o = box("Puck", {0, 5, 0});
        auto* rb = o.getComponent<RigidBody>();
        rb->useGravity = false;
        rb->setInterpolate(on);
        rb->setVelocity({6, 0, 0});
        int changed = 0;
        float last = o.position().x;
        for (int i = 0; i < 40; ++i) {
            engine.frame();
            if (o.position().x != last) ++changed;
            last = o.position().x;
        }
        if (on)
            EXPECT_GE(changed, 38) << "interpolated: moves every frame";
        else
            EXPECT_LE(changed, 21) << "snapped: moves once per step";
        EXPECT_NEAR(o.position().x, 2.f, 0.15f);
    }
}

TEST_F(PhysicsTest, ObjectMovedByCodeCarriesADynamicBody) {
    SceneObject& o = box("Crate", {0, 5, 0});
    o.getComponent<RigidBody>()->useGravity = false;
    run(0.1);
    o.setPosition({30, 5, 0});
    run(0.1);
    EXPECT_NEAR(o.position().x, 30.f, 1e-3f);
    const RaycastHit hit = physics().raycast({30, 10, 0}, {0, -1, 0}, 20.f);
    EXPECT_TRUE(hit.hit);
}

// A body moving at a steady speed along +z through a zone, and one that
// stops half inside: one enter and one exit, or one enter and nothing more.
TEST_F(PhysicsTest, ZonesReportEnterAndLeaveOncePerPassage) {
    SceneObject& z = zone("Zone", {0, 0, 10}, {4, 4, 4});
    SceneObject& mover = box("Mover", {0, 0, 0});
    mover.addComponent<TriggerProbe>();
    auto* rb = mover.getComponent<RigidBody>();
    rb->useGravity = false;
    rb->setVelocity({0, 0, 5});
    run(4.0);  // passes z = 7.5 .. 12.5
    auto* zp = z.getComponent<TriggerProbe>();
    auto* mp = mover.getComponent<TriggerProbe>();
    EXPECT_EQ(zp->enters, 1);
    EXPECT_EQ(zp->exits, 1);
    EXPECT_EQ(mp->enters, 1);
    EXPECT_EQ(mp->exits, 1);
    EXPECT_EQ(zp->lastOther, "Mover");
    EXPECT_EQ(mp->lastOther, "Zone");
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Zone<-Mover", "enter Mover<-Zone",
                                                 "exit Zone<-Mover", "exit Mover<-Zone"}));

    // Stopping half inside keeps it inside.
    journal.clear();
    mover.setPosition({0, 0, 4});
    rb->setVelocity({0, 0, 5});
    for (int i = 0; i < 240 && mover.position().z < 8.f; ++i) engine.frame();
    rb->setVelocity({0, 0, 0});
    run(2.0);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Zone<-Mover", "enter Mover<-Zone"}));
}

// A zone whose box sits away from its object's origin (a centre offset, on a
// turned object, or on an object carried by a body) is a compound shape: the
// mover must still be seen going in and out once each. Each zone's origin is
// off the mover's path, so a centre that is ignored, or applied twice, or not
// turned with the object, misses it.
TEST_F(PhysicsTest, OffsetZonesReportEnterAndLeaveOnce) {
    struct Case {
        const char* what;
        glm::vec3 at;
        float yawDegrees;
        glm::vec3 center;
        glm::vec3 size;
        bool secondBox;  // a far-off second box in the same zone
        bool onBody;     // the zone's object is a body of its own
    };
    for (const Case c : {
             Case{"centre offset", {5, 0, 10}, 0.f, {-5, 0, 0}, {4, 4, 4}, false, false},
             Case{"centre offset, turned object",
                  {5, 0, 10},
                  90.f,
                  {0, 0, -5},
                  {4, 4, 2},
                  false,
                  false},
             Case{"centre offset, two boxes", {5, 0, 10}, 0.f, {-5, 0, 0}, {4, 4, 4}, true, false},
             Case{"centre offset, on a body", {5, 0, 10}, 90.f, {0, 0, -5}, {4, 4, 2}, false, true},
         }) {
        SCOPED_TRACE(c.what);
        engine.loadEmpty("offset zones");
        journal.clear();
        SceneObject& z = scene().createObject("Zone");
        z.setPosition(c.at);
        z.setRotation(glm::angleAxis(glm::radians(c.yawDegrees), glm::vec3(0, 1, 0)));
        auto* col = z.addComponent<BoxCollider>();
        col->setSize(c.size);
        col->setCenter(c.center);
        col->setTrigger(true);
        if (c.secondBox) {
            auto* far = z.addComponent<BoxCollider>();
            far->setCenter({40, 0, 0});
            far->setTrigger(true);
        }
        if (c.onBody) {
            auto* carrier = z.addComponent<RigidBody>();
            carrier->useGravity = false;
        }
        z.addComponent<TriggerProbe>();

        SceneObject& mover = box("Mover", {0, 0, 0});
        mover.addComponent<TriggerProbe>();
        auto* rb = mover.getComponent<RigidBody>();
        rb->useGravity = false;
        rb->setVelocity({0, 0, 5});
        run(4.0);  // passes z = 0 .. 20, the zone spans 10 +- 2 around x = 0
        EXPECT_GT(mover.position().z, 15.f) << "the zone must not block the mover";
        EXPECT_EQ(journal, (std::vector<std::string>{"enter Zone<-Mover", "enter Mover<-Zone",
                                                     "exit Zone<-Mover", "exit Mover<-Zone"}));
    }
}

// A body that comes to rest in a zone, long enough for Bullet to put it to
// sleep, is still in it: no leave is reported until the zone is moved off it,
// and it enters again when the zone comes back.
TEST_F(PhysicsTest, ABodyAtRestInAZoneStaysInIt) {
    ground();
    SceneObject& z = zone("Zone", {0, 1, 0}, {4, 2, 4});
    SceneObject& crate = box("Crate", {0, 0.6f, 0});
    run(6.0);
    ASSERT_NEAR(crate.position().y, 0.5f, 0.05f);
    EXPECT_EQ(journal, std::vector<std::string>{"enter Zone<-Crate"});
    z.setPosition({20, 1, 0});
    run(0.2);
    EXPECT_EQ(journal.back(), "exit Zone<-Crate");
    z.setPosition({0, 1, 0});
    run(0.2);
    EXPECT_EQ(journal.back(), "enter Zone<-Crate");
    EXPECT_EQ(journal.size(), 3u);
}

TEST_F(PhysicsTest, HiddenOrDestroyedPartiesAreForgottenSilently) {
    SceneObject& z = zone("Zone", {0, 0, 0}, {4, 4, 4});
    SceneObject& mover = box("Mover", {0, 0, 0});
    mover.getComponent<RigidBody>()->useGravity = false;
    run(0.1);
    ASSERT_EQ(journal.size(), 1u);
    z.setActive(false);
    run(0.2);
    EXPECT_EQ(journal.size(), 1u) << "no exit for a hidden zone";
    z.setActive(true);
    run(0.2);
    EXPECT_EQ(journal.back(), "enter Zone<-Mover") << "shown again over the body: a new entry";
    const size_t before = journal.size();
    scene().destroy(mover);
    run(0.2);
    EXPECT_EQ(journal.size(), before) << "no exit for a destroyed body";
}

// Fixed things taken away while a body rests on them, hidden, destroyed or
// with their collider destroyed, leave nothing behind to stand on or to hit;
// one shown again is stood on again.
TEST_F(PhysicsTest, FixedThingsTakenAwayUnderABodyLeaveNothingBehind) {
    enum class Away { Hidden, Destroyed, ColliderDestroyed };
    for (const Away away : {Away::Hidden, Away::Destroyed, Away::ColliderDestroyed}) {
        SCOPED_TRACE(int(away));
        engine.loadEmpty("taken away");
        ground();
        SceneObject& slab = scene().createObject("Slab");
        slab.setPosition({0, 1, 0});
        slab.addComponent<BoxCollider>()->setSize({4, 1, 4});
        SceneObject& crate = box("Crate", {0, 2.5f, 0});
        run(1.0);
        ASSERT_NEAR(crate.position().y, 2.f, 0.05f) << "rests on the slab";
        if (away == Away::Hidden) slab.setActive(false);
        if (away == Away::Destroyed) scene().destroy(slab);
        if (away == Away::ColliderDestroyed) scene().destroy(*slab.getComponent<BoxCollider>());
        run(1.0);
        EXPECT_NEAR(crate.position().y, 0.5f, 0.05f) << "falls to the ground";
        const RaycastHit h = physics().raycast({1.5f, 5, 1.5f}, {0, -1, 0}, 10.f);
        EXPECT_TRUE(h.hit && h.object && h.object->name() == "Ground");
        EXPECT_TRUE(physics().overlapSphere({1.5f, 1.f, 1.5f}, 0.3f).empty());
        if (away == Away::Hidden) {
            slab.setPosition({0, 2, 0});
            slab.setActive(true);
            crate.setPosition({0, 3.5f, 0});
            run(1.0);
            EXPECT_NEAR(crate.position().y, 3.f, 0.05f) << "shown again, and stood on";
        }
    }
}

TEST_F(PhysicsTest, TheOtherOfAChildColliderIsTheBodyAndOrderIsById) {
    SceneObject& a = zone("ZoneA", {0, 0, 0}, {4, 4, 4});
    SceneObject& b = zone("ZoneB", {0, 0, 0.5f}, {4, 4, 4});
    (void)a;
    (void)b;
    SceneObject& bus = scene().createObject("Bus");
    bus.setPosition({0, 0, 0});
    auto* rb = bus.addComponent<RigidBody>();
    rb->useGravity = false;
    SceneObject& shell = scene().createObject("Shell", &bus);
    shell.addComponent<BoxCollider>();
    run(0.1);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter ZoneA<-Bus", "enter ZoneB<-Bus"}));
}

TEST_F(PhysicsTest, ScriptedEnterRunsBothSidesWithoutColliders) {
    SceneObject& a = scene().createObject("Walker");
    a.addComponent<TriggerProbe>();
    SceneObject& z = scene().createObject("Spot");
    z.addComponent<TriggerProbe>();
    physics().scriptedEnter(a, z);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Spot<-Walker", "enter Walker<-Spot"}));
    run(0.2);  // the physics does not take it back
    physics().scriptedLeave(a, z);
    EXPECT_EQ(journal.back(), "exit Walker<-Spot");
    EXPECT_EQ(journal.size(), 4u);
}

TEST_F(PhysicsTest, BadShapesAndMassesAreLoggedAndSkipped) {
    ground();
    SceneObject& heavy = box("NegativeCrate", {0, 5, 0}, -3.f);
    SceneObject& flat = scene().createObject("FlatCrate");
    flat.setPosition({3, 5, 0});
    flat.addComponent<BoxCollider>()->setSize({1, 0, 1});
    flat.getComponent<BoxCollider>()->refresh();
    flat.addComponent<RigidBody>();
    run(0.5);
    EXPECT_TRUE(logged("NegativeCrate")) << "negative mass names the object";
    EXPECT_NEAR(heavy.position().y, 5.f, 1e-4f) << "and leaves it static";
    EXPECT_TRUE(logged("FlatCrate")) << "a shape without volume names the object";
    EXPECT_LT(flat.position().y, 4.f) << "the body still falls, shapeless";
}

TEST_F(PhysicsTest, EachSceneGetsAFreshWorld) {
    ground();
    box("Crate", {0, 3, 0});
    zone("Zone", {5, 0, 0}, {1, 1, 1});
    engine.frame();  // the zone's trigger flag, set after adding, applies before the step
    EXPECT_EQ(physics().bodyCount(), 1u);
    EXPECT_EQ(physics().staticCount(), 1u);
    EXPECT_EQ(physics().triggerCount(), 1u);
    const uint64_t gen = physics().generation();
    engine.loadEmpty("next");
    EXPECT_NE(physics().generation(), gen);
    EXPECT_EQ(physics().bodyCount(), 0u);
    EXPECT_EQ(physics().staticCount(), 0u);
}

// A static object's shape is built once for all the colliders that changed
// since the world was last used: building it at each of N colliders was O(N^2).
TEST_F(PhysicsTest, ManyCollidersOnOneStaticObjectAreBuiltOnce) {
    SceneObject& wall = scene().createObject("Wall");
    BoxCollider* last = nullptr;
    for (int i = 0; i < 500; ++i) {
        auto* c = last = wall.addComponent<BoxCollider>();
        c->setCenter({float(i) * 2.f, 0.f, 0.f});
        c->setSize({1, 1, 1});
    }
    const uint64_t before = physics().staticBuilds();
    // A query sees colliders added since the last step.
    const RaycastHit hit = physics().raycast({998.f, 10.f, 0.f}, {0, -1, 0}, 20.f);
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.object, &wall);
    EXPECT_EQ(physics().staticBuilds() - before, 1u);
    run(0.1);
    EXPECT_EQ(physics().staticBuilds() - before, 1u) << "nothing changed since";
    EXPECT_EQ(physics().staticCount(), 1u);

    // One changed collider of many: one more build, at the next step.
    last->setEnabled(false);
    EXPECT_EQ(physics().staticBuilds() - before, 1u);
    run(1.0 / 60);
    EXPECT_EQ(physics().staticBuilds() - before, 2u);
    EXPECT_FALSE(physics().raycast({998.f, 10.f, 0.f}, {0, -1, 0}, 20.f).hit);

    // Changed, then destroyed before the world was used: nothing is built.
    SceneObject& shed = scene().createObject("Shed");
    auto* roof = shed.addComponent<BoxCollider>();
    roof->setEnabled(false);
    roof->setEnabled(true);
    scene().destroy(*roof);
    scene().destroy(shed);
    run(0.1);
    EXPECT_EQ(physics().staticCount(), 1u);
    EXPECT_EQ(physics().staticBuilds() - before, 2u);
}

TEST_F(PhysicsTest, DisabledBodyHandsItsCollidersToTheStaticWorld) {
    SceneObject& o = box("Crate", {0, 0, 0});
    auto* rb = o.getComponent<RigidBody>();
    EXPECT_EQ(physics().staticCount(), 0u);
    rb->setEnabled(false);
    EXPECT_EQ(physics().bodyCount(), 0u);
    EXPECT_EQ(physics().staticCount(), 1u);
    rb->setEnabled(true);
    EXPECT_EQ(physics().bodyCount(), 1u);
    EXPECT_EQ(physics().staticCount(), 0u);
}

// Sweeps and overlaps: what a camera or a probe finds in the way.
TEST_F(PhysicsTest, SphereCastFindsTheFirstSolidThingInTheWay) {
    ground();
    SceneObject& wall = scene().createObject("Wall");
    wall.setPosition({0, 2, 10});
    wall.addComponent<BoxCollider>()->setSize({6, 4, 1});
    // A post beside the line: a ray passes it, a fat sphere does not.
    SceneObject& post = scene().createObject("Post");
    post.setPosition({0.6f, 2, 5});
    post.addComponent<CapsuleCollider>()->setRadius(0.2f);
    zone("Zone", {0, 2, 3}, {4, 4, 1});
    SceneObject& crate = box("Crate", {0, 2, 2});
    crate.getComponent<RigidBody>()->setKinematic(true);

    struct Case {
        const char* what;
        glm::vec3 from;
        float radius;
        float maxDistance;
        const SceneObject* ignore;
        const SceneObject* expected;  // null: no hit
        float distance;
    };
    const Case cases[] = {
        {"the crate first; zones never stop it", {0, 2, 0}, 0.3f, 20.f, nullptr, &crate, 1.2f},
        {"past the ignored crate, the post", {0, 2, 0}, 0.5f, 20.f, &crate, &post, 4.64f},
        {"a thin sphere slips past the post", {0, 2, 0}, 0.3f, 20.f, &crate, &wall, 9.2f},
        {"too short to reach the wall", {0, 2, 6}, 0.3f, 3.f, nullptr, nullptr, 0.f},
        {"starting inside the wall", {0, 2, 10}, 0.3f, 5.f, nullptr, &wall, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RaycastHit hit =
            physics().sphereCast(c.from, c.radius, {0, 0, 1}, c.maxDistance, c.ignore);
        EXPECT_EQ(hit.hit, c.expected != nullptr);
        EXPECT_EQ(hit.object, c.expected);
        if (c.expected) {
            EXPECT_NEAR(hit.distance, c.distance, 0.06f);
        }
    }
    // The ray of the thin sphere's case meets the wall only.
    EXPECT_EQ(physics().raycast({0, 2, 0}, {0, 0, 1}, 20.f, &crate).object, &wall);
    const RaycastHit atWall = physics().sphereCast({0, 2, 0}, 0.3f, {0, 0, 1}, 20.f, &crate);
    EXPECT_NEAR(atWall.normal.z, -1.f, 1e-3f);
    EXPECT_NEAR(atWall.point.z, 9.5f, 0.05f);
    EXPECT_EQ(physics().sphereCast({0, 2, 0}, 0.3f, {0, 0, 1}, 20.f, nullptr, true).object, &wall)
        << "the scenery alone";
    // Degenerate queries find nothing.
    EXPECT_FALSE(physics().sphereCast({0, 2, 0}, 0.f, {0, 0, 1}, 20.f).hit);
    EXPECT_FALSE(physics().sphereCast({0, 2, 0}, 0.3f, {0, 0, 0}, 20.f).hit);
}

TEST_F(PhysicsTest, QueryOnlyCollidersMeetQueriesButNotBodies) {
    ground();
    SceneObject& crown = scene().createObject("Crown");
    crown.setPosition({0, 3, 0});
    auto* sphere = crown.addComponent<SphereCollider>();
    sphere->setRadius(1.5f);
    sphere->setQueryOnly(true);
    SceneObject& crate = box("Crate", {0, 6, 0});
    run(1.5);
    EXPECT_LT(crate.position().y, 1.f) << "the crate fell through the crown";
    EXPECT_EQ(physics().raycast({0, 10, 0}, {0, -1, 0}, 20.f).object, &crown);
    EXPECT_EQ(physics().sphereCast({-6, 3, 0}, 0.3f, {1, 0, 0}, 10.f, nullptr, true).object,
              &crown);
    EXPECT_EQ(physics().overlapSphere({0, 3, 1.2f}, 0.2f), (std::vector<SceneObject*>{&crown}));
}

TEST_F(PhysicsTest, OverlapSphereListsEachSolidObjectOnce) {
    SceneObject& g = ground();
    SceneObject& wall = scene().createObject("Wall");
    wall.setPosition({1, 0, 0});
    wall.addComponent<BoxCollider>()->setSize({1, 4, 1});
    wall.addComponent<BoxCollider>()->setCenter({0, 1, 0});  // two shapes, one object
    zone("Zone", {0, 0, 0}, {4, 4, 4});
    SceneObject& crate = box("Crate", {-1, 0.5f, 0});
    crate.getComponent<RigidBody>()->setKinematic(true);

    EXPECT_EQ(physics().overlapSphere({0, 0.2f, 0}, 0.9f),
              (std::vector<SceneObject*>{&g, &wall, &crate}));
    EXPECT_EQ(physics().overlapSphere({0, 0.2f, 0}, 0.9f, &crate),
              (std::vector<SceneObject*>{&g, &wall}));
    EXPECT_EQ(physics().overlapSphere({0, 0.2f, 0}, 0.9f, nullptr, true),
              (std::vector<SceneObject*>{&g, &wall}))
        << "the scenery alone";
    EXPECT_TRUE(physics().overlapSphere({0, 3, 0}, 0.4f).empty()) << "in the zone only";
}

// Solid contacts are listed in the frame they begin, once however long the
// pair keeps touching, with how fast each party was moving as they met.
TEST_F(PhysicsTest, SolidContactsAreListedOnceWhenTheyBegin) {
    SceneObject& g = ground();
    zone("Zone", {0, 2, 0}, {4, 1, 4});  // falling through it is no contact
    SceneObject& crate = box("Crate", {0, 5.5f, 0});
    std::vector<Contact> seen;
    auto watch = [&](double seconds) {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i) {
            engine.frame();
            seen.insert(seen.end(), physics().contacts().begin(), physics().contacts().end());
        }
    };
    watch(2.0);  // falls 5 m, lands at about 9.9 m/s, settles and rests
    ASSERT_EQ(seen.size(), 1u);
    const Contact& landing = seen[0];
    EXPECT_EQ(landing.a.get(), &g) << "the lower id first";
    EXPECT_EQ(landing.other(crate), &g);
    EXPECT_EQ(landing.other(g), &crate);
    EXPECT_NEAR(landing.normal.y, -1.f, 0.05f) << "from the crate towards the ground";
    EXPECT_NEAR(landing.towardsOther(crate).y, -1.f, 0.05f);
    EXPECT_NEAR(landing.impactSpeed, 9.9f, 0.5f);
    EXPECT_NEAR(landing.velocityOf(crate).y, -9.9f, 0.5f);
    EXPECT_EQ(landing.velocityOf(g), glm::vec3(0.f));
    EXPECT_NEAR(landing.point.y, 0.f, 0.1f);

    // Lifted and dropped again, it lands again.
    seen.clear();
    crate.setPosition({0, 2.5f, 0});
    watch(1.5);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].impactSpeed, 6.3f, 0.5f);

    // A kinematic body pushed into a resting one: its speed is its move.
    seen.clear();
    SceneObject& pusher = box("Pusher", {-4, 0.5f, 0});
    pusher.getComponent<RigidBody>()->setKinematic(true);
    for (int i = 0; i < 60 && seen.size() < 1; ++i) {
        pusher.setPosition(pusher.position() + glm::vec3(4.f / 60.f, 0, 0));
        engine.frame();
        for (const Contact& c : physics().contacts())
            if (c.other(pusher) == &crate) seen.push_back(c);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].velocityOf(pusher).x, 4.f, 0.3f);
    EXPECT_NEAR(seen[0].towardsOther(pusher).x, 1.f, 0.1f);
    EXPECT_NEAR(seen[0].impactSpeed, 4.f, 0.5f);

    // Static things touching each other are never a contact.
    seen.clear();
    SceneObject& wall = scene().createObject("Wall");
    wall.setPosition({10, 1, 0});
    wall.addComponent<BoxCollider>()->setSize({1, 2, 1});
    watch(0.5);
    for (const Contact& c : seen) EXPECT_EQ(c.other(wall), nullptr);
}

}  // namespace
}  // namespace busline

namespace busline {
namespace {

// Static colliders are checked every step for what changed about them since:
// a field written straight into the collider, a move of a parent, a second
// collider on the object. Each shows to the next query after one step.
TEST_F(PhysicsTest, StaticCollidersFollowEditsAndMovesAfterOneStep) {
    SceneObject& block = scene().createObject("Block");
    SceneObject& post = scene().createObject("Post", &block);
    auto* c = post.addComponent<BoxCollider>();
    c->setSize({2, 2, 2});
    run(0.1);
    auto hits = [&](glm::vec3 from) {
        const RaycastHit h = physics().raycast(from, {0, -1, 0}, 20.f);
        return h.hit && h.object == &post;
    };
    ASSERT_TRUE(hits({0.8f, 10, 0}));

    c->setSize({1, 2, 1});  // no longer reaches x = 0.8
    run(1.0 / 60);
    EXPECT_FALSE(hits({0.8f, 10, 0}));
    EXPECT_TRUE(hits({0.f, 10, 0}));

    block.setPosition({30, 0, 0});  // the parent carries it
    run(1.0 / 60);
    EXPECT_FALSE(hits({0.f, 10, 0}));
    EXPECT_TRUE(hits({30.f, 10, 0}));

    post.addComponent<BoxCollider>()->setCenter({5, 0, 0});
    run(1.0 / 60);
    EXPECT_TRUE(hits({35.f, 10, 0}));
    c->setCenter({0, 0, -5});  // one of several
    run(1.0 / 60);
    EXPECT_FALSE(hits({30.f, 10, 0}));
    EXPECT_TRUE(hits({30.f, 10, -5}));
}

// The world hears of fixed colliders' changes rather than looking at each of
// them before every step: whatever way a change comes (a move after someone
// else read where the thing is, one move after another, a parent's parent
// moving, a new parent, a field set by name as scenes and scripts do, a size
// given to a shape that had none), the next step finds it.
TEST_F(PhysicsTest, FixedCollidersAreMetAfterEveryKindOfChange) {
    SceneObject& street = scene().createObject("Street");
    SceneObject& block = scene().createObject("Block", &street);
    SceneObject& post = scene().createObject("Post", &block);
    auto* c = post.addComponent<BoxCollider>();
    c->setSize({2, 2, 2});
    SceneObject& other = scene().createObject("Other");
    other.setPosition({-50, 0, 0});
    run(0.5);
    auto metAt = [&](float x, float z = 0.f) {
        const RaycastHit h = physics().raycast({x, 10, z}, {0, -1, 0}, 20.f);
        return h.hit && h.object == &post;
    };
    ASSERT_TRUE(metAt(0));

    struct Step {
        const char* what;
        std::function<void()> change;
        float x, z;  // where the post is met afterwards
    };
    const std::vector<Step> steps = {
        {"moved after its place was read",
         [&] {
             (void)post.position();
             (void)post.localToWorld();
             post.setPosition({10, 0, 0});
         },
         10, 0},
        {"moved twice between two steps",
         [&] {
             post.setPosition({12, 0, 0});
             (void)post.localToWorld();
             post.setPosition({14, 0, 0});
         },
         14, 0},
        {"moved again on the next step",
         [&] {
             post.setPosition({16, 0, 0});
         },
         16, 0},
        {"carried by its parent's parent",
         [&] {
             street.setPosition({4, 0, 0});
         },
         20, 0},
        {"carried by its parent's parent again",
         [&] {
             street.setPosition({8, 0, 0});
         },
         24, 0},
        {"given a parent that stands elsewhere", [&] { post.setParent(&other, false); }, -34, 0},
        {"its centre set by name",
         [&] {
             const FieldInfo* f = Registry::typeOf<BoxCollider>().field("center");
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->set(*c, Value(std::vector<double>{0, 0, 6})), "");
         },
         -34, 6},
    };
    float wasX = 0.f, wasZ = 0.f;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        run(1.0 / 60);
        EXPECT_TRUE(metAt(step.x, step.z));
        EXPECT_FALSE(metAt(wasX, wasZ)) << "still met where it was";
        wasX = step.x, wasZ = step.z;
    }

    // A shape without volume is left out of the world until it is given one.
    SceneObject& flat = scene().createObject("Flat");
    flat.setPosition({0, 0, 60});
    auto* f = flat.addComponent<BoxCollider>();
    f->setSize({2, 0, 2});
    run(1.0 / 60);
    EXPECT_FALSE(physics().raycast({0, 10, 60}, {0, -1, 0}, 20.f).hit);
    f->setSize({2, 2, 2});
    run(1.0 / 60);
    const RaycastHit h = physics().raycast({0, 10, 60}, {0, -1, 0}, 20.f);
    EXPECT_TRUE(h.hit && h.object == &flat);
}

// Fixed things moved by code once they have settled: a box dropped onto the
// new place meets them, one dropped onto the old place falls past. Bullet
// renews the bounds of awake objects only, so a fixed thing whose bounds are
// not renewed as it moves is still met where it was, and missed where it is.
TEST_F(PhysicsTest, FixedThingsMovedByCodeAreMetWhereTheyNowAre) {
    enum class Kind { Collider, Zone, MasslessBody, KinematicBody };
    struct Case {
        const char* what;
        Kind kind;
        bool byParent;  // the parent moves, carrying the thing
    };
    for (const Case c : {
             Case{"static collider", Kind::Collider, false},
             Case{"static collider carried by its parent", Kind::Collider, true},
             Case{"trigger zone", Kind::Zone, false},
             Case{"trigger zone carried by its parent", Kind::Zone, true},
             Case{"body without mass", Kind::MasslessBody, false},
             Case{"kinematic body", Kind::KinematicBody, false},
         }) {
        SCOPED_TRACE(c.what);
        engine.loadEmpty("moved fixed things");
        journal.clear();
        SceneObject& holder = scene().createObject("Holder");
        SceneObject& thing = scene().createObject("Thing", c.byParent ? &holder : nullptr);
        auto* col = thing.addComponent<BoxCollider>();
        col->setSize({4, 1, 4});
        if (c.kind == Kind::Zone) {
            col->setTrigger(true);
            thing.addComponent<TriggerProbe>();
        }
        if (c.kind == Kind::MasslessBody) thing.addComponent<RigidBody>()->mass = 0.f;
        if (c.kind == Kind::KinematicBody) thing.addComponent<RigidBody>()->setKinematic(true);
        run(0.5);  // long enough for the broadphase to count it among the fixed

        (c.byParent ? holder : thing).setPosition({20, 0, 0});
        run(1.0 / 60);
        SceneObject& there = box("There", {20, 3, 0});
        SceneObject& before = box("Before", {0, 3, 0});
        run(1.5);
        if (c.kind == Kind::Zone) {
            auto* zp = thing.getComponent<TriggerProbe>();
            EXPECT_EQ(zp->enters, 1);
            EXPECT_EQ(zp->lastOther, "There");
        } else {
            EXPECT_NEAR(there.position().y, 1.f, 0.1f) << "rests on the thing";
            EXPECT_LT(before.position().y, -3.f) << "falls where the thing was";
            EXPECT_NEAR(thing.position().x, 20.f, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace busline
