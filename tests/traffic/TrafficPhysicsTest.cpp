// The cars in the physics world of the real gameplay scene: only the bus meets
// them, so a car far from the bus is out of the world, its body and its
// collider both (a collider left on its own would be a static one, moved every
// step); one the bus comes near is solid again.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "traffic/TrafficSystem.h"

namespace busline {
namespace {

constexpr float kSolidWithin = 45.f;  // as the traffic system keeps it

float flatDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// Every car's body and colliders are in the world exactly when it is near the
// bus; returns how many cars' bodies are in it.
int expectSolidOnlyNear(const TrafficSystem& traffic, const SceneObject& bus) {
    int solid = 0;
    for (const Ref<SceneObject>& ref : traffic.cars) {
        const SceneObject* car = ref.get();
        if (!car) continue;
        const RigidBody* body = car->getComponent<RigidBody>();
        EXPECT_NE(body, nullptr) << car->name();
        if (!body) continue;
        solid += body->enabled();
        const float d = flatDistance(car->position(), bus.position());
        if (std::abs(d - kSolidWithin) < 2.f) continue;  // it may have crossed the line this step
        const bool near = d < kSolidWithin;
        EXPECT_EQ(body->enabled(), near) << car->name() << " at " << d << " m";
        for (const Collider* c : car->getComponentsInChildren<Collider>(true))
            EXPECT_EQ(c->enabled(), near) << car->name() << " at " << d << " m";
    }
    return solid;
}

TEST(TrafficPhysics, FarCarsLeaveTheWorldWholeAndComeBackWhenNear) {
    Log::setEcho(false);
    Engine engine;
    ASSERT_TRUE(engine.loadNow("OpenWorldBus")) << engine.sceneError();
    TrafficSystem* traffic = engine.scene().findComponent<TrafficSystem>();
    ASSERT_NE(traffic, nullptr);
    SceneObject* bus = traffic->bus.get();
    ASSERT_NE(bus, nullptr);
    PhysicsWorld* world = PhysicsWorld::get();
    ASSERT_NE(world, nullptr);
    for (int i = 0; i < 120; ++i) engine.frame();
    ASSERT_GT(traffic->cars.size(), 10u);

    const int near = expectSolidOnlyNear(*traffic, *bus);
    EXPECT_LT(near, int(traffic->cars.size())) << "every car is near: the test shows nothing";
    const size_t statics = world->staticCount();
    const size_t bodies = world->bodyCount();

    // The bus carried next to a far car, held still: that car is solid again.
    Ref<SceneObject> farRef;
    for (const Ref<SceneObject>& ref : traffic->cars)
        if (ref && flatDistance(ref->position(), bus->position()) > kSolidWithin + 20.f) {
            farRef = ref;
            break;
        }
    ASSERT_TRUE(farRef.get());
    EXPECT_FALSE(farRef->getComponent<RigidBody>()->enabled());
    bus->getComponent<RigidBody>()->setKinematic(true);
    bus->setPosition(farRef->position() + glm::vec3(0.f, 1.f, 0.f) + farRef->right() * 12.f);
    engine.frame();
    engine.frame();
    ASSERT_TRUE(farRef.get()) << "the car was taken away";
    EXPECT_TRUE(farRef->getComponent<RigidBody>()->enabled());
    for (const Collider* c : farRef->getComponentsInChildren<Collider>(true))
        EXPECT_TRUE(c->enabled());
    expectSolidOnlyNear(*traffic, *bus);

    // Whatever the cars did, they added no static colliders; with the traffic
    // switched off the world holds what it held before, bodies less the cars.
    EXPECT_EQ(world->staticCount(), statics);
    traffic->setEnabled(false);
    engine.frame();
    EXPECT_EQ(world->staticCount(), statics);
    EXPECT_EQ(world->bodyCount(), bodies - size_t(near));
}

}  // namespace
}  // namespace busline
