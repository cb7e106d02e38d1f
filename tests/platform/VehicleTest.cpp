/*
 * Drives a simulated bus frame by frame and checks how it stands, accelerates, brakes, steers,
 * burns fuel, and meets zones, kerbs and a chase camera. The fixture gives a test a fresh engine,
 * a flat ground and a bus already settled on its springs. A test then sets the held input or the
 * vehicle's fields, advances frames and compares speed, position or attitude with bounds. Held
 * input, control mode and the log are static and outlast the engine, so the fixture resets the
 * first two and tests that read the log clear it first. Speeds are in km/h, distances in metres.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/vehicle/ChaseCamera.h"
#include "platform/vehicle/ControlMode.h"
#include "platform/vehicle/PedalButton.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {
namespace {

// Counts the trigger callbacks that reach its object. It has to sit on the same object as the
// trigger collider, and the totals show a callback that repeats while the bus is still inside.
class ZoneCounter : public Component {
public:
    int enters = 0, exits = 0;

protected:
    void onTriggerEnter(SceneObject&) override { ++enters; }
    void onTriggerExit(SceneObject&) override { ++exits; }
};

// A 12 t bus standing on a large flat ground box, engine running.
class VehicleTest : public ::testing::Test {
protected:
    // Static input is cleared before any frame runs, so nothing held in an earlier test moves the
    // bus while it settles.
    VehicleTest() {
        Log::setEcho(false);
        Input::held() = {};
        Input::devices() = {};
        engine.loadEmpty("road");
        SceneObject& g = engine.scene().createObject("Ground");
        // A box 1 m high centred at -0.5 has its top face at y = 0, which lets tests read the
        // bus's y as its height above ground.
        g.setPosition({0, -0.5f, 0});
        g.addComponent<BoxCollider>()->setSize({4000, 1, 4000});
        bus = &engine.scene().createObject("Bus");
        // Starts 5 cm up so that the bus drops onto its springs instead of beginning inside the
        // ground.
        bus->setPosition({0, 0.05f, 0});
        car = bus->addComponent<VehicleController>();
        // Fetched, not added: the controller is expected to have brought the body with it, which
        // the first test asserts.
        body = bus->getComponent<RigidBody>();
        car->StartEngine();
        run(1.5);  // settle on the springs
    }
    // The engine member goes with the fixture, but these two settings are static and would carry
    // over into the next test.
    ~VehicleTest() override {
        Input::held() = {};
        VehicleSettings::setControlMode(ControlMode::Buttons);
    }
    // Turns seconds into whole frames of 1/60 s: 1.5 becomes 90 frames. Rounding keeps a product
    // such as 59.999 from losing a frame. The count is right only while the engine's frame length
    // is 1/60 s, so a test that changes it must put it back before calling this.
    void run(double seconds) {
        const int n = int(std::lround(seconds * 60));
        for (int i = 0; i < n; ++i) engine.frame();
    }
    // Replaces the whole input, so an omitted steer or brake is released. The values stay held
    // over the following frames until the next call.
    void hold(float throttle, float steer = 0.f, float brake = 0.f) {
        Input::held() = {throttle, steer, brake};
    }
    // Heading from the forward vector: 0 along +z, 90 along +x. atan2 wraps at 180, so a caller
    // that adds up turns must undo the jump.
    float yawDegrees() const {
        const glm::vec3 f = bus->forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }

    Engine engine;
    // Borrowed from the scene inside the engine, which owns them. Loading another scene ends their
    // use.
    SceneObject* bus = nullptr;
    VehicleController* car = nullptr;
    RigidBody* body = nullptr;
};

TEST_F(VehicleTest, StandsOnItsWheelsAtGroundLevel) {
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 12000.f);
    EXPECT_EQ(car->wheelsOnGround(), 4);
    EXPECT_NEAR(bus->position().y, 0.f, 0.08f) << "the origin rests on the ground";
    EXPECT_NEAR(car->speed(), 0.f, 0.2f);
    EXPECT_GT(bus->up().y, 0.999f);
}

// Counts frames until 50 km/h, about 13.9 m/s, so the bounds ask for an average of roughly 1.2 to
// 1.7 m/s². The 30 s limit ends the loop if the bus never gets there, and the upper bound then
// fails.
TEST_F(VehicleTest, ReachesFiftyInEightToTwelveSeconds) {
    hold(1.f);
    double t = 0;
    while (car->speed() < 50.f && t < 30) {
        engine.frame();
        t += 1.0 / 60;
    }
    std::printf("0-50 km/h: %.2f s\n", t);
    EXPECT_GE(t, 8.0);
    EXPECT_LE(t, 12.0);
    EXPECT_GT(bus->position().z, 20.f) << "forward is +z";
    EXPECT_NEAR(bus->position().x, 0.f, 0.5f);
}

// Checks the cap from both sides: the bus must come within 3 km/h of it under full throttle, and
// may pass it by no more than half a km/h.
TEST_F(VehicleTest, MaxSpeedIsAHardCap) {
    car->maxSpeed = 30.f;
    hold(1.f);
    run(20);
    EXPECT_LE(car->speed(), 30.5f);
    EXPECT_GE(car->speed(), 27.f);
    EXPECT_NEAR(car->currentEngineForce(), 0.f, 2000.f) << "no drive force at the cap";
    // A lowered limit (or a push) is taken off at once.
    car->setSpeed(60.f);
    EXPECT_NEAR(car->speed(), 60.f, 0.01f) << "setting speed gives the chassis that speed";
    // One frame to fall from 60 to 31 km/h would take some 480 m/s², far beyond any brake, so this
    // passes only if the speed itself is cut to the limit.
    run(1.0 / 60);
    EXPECT_LE(car->speed(), 31.f);
}

// Full throttle with the engine stopped must not move the bus. Stopping from 40 km/h, 11.1 m/s,
// within 4 s then needs about 2.8 m/s² from the brakes alone.
TEST_F(VehicleTest, EngineOffDrivesNothingButBrakesStillWork) {
    car->StopEngine();
    hold(1.f);
    run(3);
    EXPECT_LT(std::fabs(car->speed()), 0.5f);
    car->setSpeed(40.f);
    hold(0.f, 0.f, 1.f);
    run(4);
    EXPECT_LT(std::fabs(car->speed()), 0.5f) << "a full brake stops a 40 km/h bus within 4 s";
}

// Negative throttle has two meanings, chosen by the direction of travel. In the first second it
// must take off more than 5 km/h without going below zero; over the next eight the bus stops and
// backs away, no faster than 21 km/h.
TEST_F(VehicleTest, ReversesFromStandstillAndBrakesWhenMovingForward) {
    car->setSpeed(30.f);
    hold(-1.f);
    run(1);
    EXPECT_LT(car->speed(), 25.f);
    EXPECT_GE(car->speed(), 0.f) << "throttle back while rolling forward brakes first";
    run(8);
    EXPECT_LT(car->speed(), -5.f);
    EXPECT_GE(car->speed(), -21.f) << "reverse is capped";
}

TEST_F(VehicleTest, SteerRightTurnsTowardsPlusX) {
    hold(0.6f, 1.f);
    run(4);
    EXPECT_GT(yawDegrees(), 20.f);
    EXPECT_GT(bus->position().x, 1.f);
}

// Holds full throttle and full lock for 600 frames, 10 s, and keeps the worst lean seen on the
// way, because a bus that tipped and fell back would look fine at the end.
TEST_F(VehicleTest, FullLockAtFiftyDoesNotRollOver) {
    car->setSpeed(50.f);
    hold(1.f, 1.f);
    float lowestUp = 1.f;
    float turned = 0.f, lastYaw = yawDegrees();
    for (int i = 0; i < 600; ++i) {
        engine.frame();
        lowestUp = std::min(lowestUp, bus->up().y);
        float y = yawDegrees();
        float d = y - lastYaw;
        // Undoes the wrap at 180 degrees: from 179 to -179 the raw difference is -358, and adding
        // 360 gives the real 2. This holds as long as one frame turns the bus by less than half a
        // circle.
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        turned += d;
        lastYaw = y;
    }
    EXPECT_GT(lowestUp, 0.9f) << "leans at most ~25 degrees";
    EXPECT_GT(turned, 180.f) << "and really turns";
    EXPECT_GE(car->wheelsOnGround(), 3);
}

// Compares fuel burnt with kinetic energy, since the bus starts almost at rest: at 10 m/s, 12 t
// hold 600 kJ. Burning less would be energy from nothing; the factor 1.6 leaves room for losses.
TEST_F(VehicleTest, FuelBurnsWithWorkAndAnEmptyTankStalls) {
    car->fuel = 50.f;
    hold(1.f);
    run(8);
    // From km/h to m/s, as the energy formula needs.
    const float v = car->speed() / 3.6f;
    const float burnt = 50.f - car->fuel;
    const float kineticKj = 0.5f * 12000.f * v * v / 1000.f;
    EXPECT_GT(burnt, car->fuelPerKilojoule * kineticKj) << "at least the kinetic energy gained";
    EXPECT_LT(burnt, car->fuelPerKilojoule * kineticKj * 1.6f);

    car->StopEngine();
    // The throttle is still held here, so an unchanged level shows that the stopped engine, not a
    // released pedal, ends the burn.
    const float before = car->fuel;
    run(1);
    EXPECT_FLOAT_EQ(car->fuel, before) << "no engine, no burn";

    car->StartEngine();
    // Set after the start, because an empty tank refuses one. This little is gone well within the
    // 5 s run at the throttle still held.
    car->fuel = 0.02f;
    // Drops earlier lines so that the count covers this stall alone. It must be exactly one: the
    // message belongs to the moment of stalling, not to the frames after it.
    Log::clear();
    run(5);
    EXPECT_FALSE(car->engineRunning());
    EXPECT_FLOAT_EQ(car->fuel, 0.f);
    int stalls = 0;
    for (auto& l : Log::lines()) stalls += l.text == "Out of fuel: the engine stalled." ? 1 : 0;
    EXPECT_EQ(stalls, 1);
    car->StartEngine();
    EXPECT_FALSE(car->engineRunning()) << "an empty tank does not start";
}

// Drives through the pedal only, with the held input left at zero. The bus is still rolling when
// it becomes kinematic, so staying within a millimetre shows that neither its old speed nor the
// pressed pedal moves it.
TEST_F(VehicleTest, PedalsAndKinematicBus) {
    SceneObject& pedalObject = engine.scene().createObject("Race");
    auto* pedal = pedalObject.addComponent<PedalButton>();
    car->throttlePedal = Ref<PedalButton>(pedal);
    pedal->setPressed(true);
    run(2);
    EXPECT_GT(car->speed(), 5.f) << "a pressed pedal is full throttle";
    pedal->setPressed(false);

    body->setKinematic(true);
    // Taken after the switch to kinematic, and used again below to show that the bus leaves this
    // spot once it is dynamic.
    const glm::vec3 at = bus->position();
    pedal->setPressed(true);
    run(1);
    EXPECT_NEAR(glm::length(bus->position() - at), 0.f, 1e-3f)
        << "kinematic: only its object moves it";
    body->setKinematic(false);
    run(2);
    EXPECT_GT(glm::length(bus->position() - at), 1.f) << "dynamic again: drives off";
}

// The zone spans z = 35 to 45 and reaches down to the ground, so the wheels pass right through it.
// Ending beyond z = 55 puts the whole bus past the far edge, when one entry and one exit are due
// however many frames the overlap lasted.
TEST_F(VehicleTest, ZonesNeitherLiftTheWheelsNorReportTwice) {
    SceneObject& z = engine.scene().createObject("Stop");
    z.setPosition({0, 1.5f, 40});
    auto* c = z.addComponent<BoxCollider>();
    c->setSize({10, 3, 10});
    // Without this the box would be a solid wall in the way of the bus.
    c->setTrigger(true);
    auto* counter = z.addComponent<ZoneCounter>();
    car->setSpeed(40.f);
    hold(0.3f);
    float highest = 0.f;
    for (int i = 0; i < 60 * 5; ++i) {
        engine.frame();
        // Keeps the highest point of the whole drive: a bus lifted inside the zone would be down
        // again by the end.
        highest = std::max(highest, bus->position().y);
    }
    EXPECT_GT(bus->position().z, 55.f) << "the rear is out of the zone";
    EXPECT_LT(highest, 0.1f) << "the wheel rays go through the zone";
    EXPECT_EQ(counter->enters, 1);
    EXPECT_EQ(counter->exits, 1);
}

// The zone spans z = 15 to 25. Braking begins with the bus's front 3 m inside, and the bus must
// come to rest still overlapping it: one entry and no exit, even at a standstill.
TEST_F(VehicleTest, StopsHalfInsideAZone) {
    SceneObject& z = engine.scene().createObject("Stop");
    z.setPosition({0, 1.5f, 20});
    auto* c = z.addComponent<BoxCollider>();
    c->setSize({10, 3, 10});
    c->setTrigger(true);
    auto* counter = z.addComponent<ZoneCounter>();
    hold(0.5f);
    while (bus->position().z < 12.f) engine.frame();  // bus front at z = 18
    hold(0.f, 0.f, 1.f);
    // Drag on top of the full brake shortens the stop, so that the bus does not roll on through
    // the zone.
    body->setDrag(5.f);
    run(4);
    EXPECT_LT(std::fabs(car->speed()), 0.5f);
    EXPECT_EQ(counter->enters, 1);
    EXPECT_EQ(counter->exits, 0);
}

// Steps met at 25 km/h with the throttle held: a kerb across the way holds
// the bus to a crawl while its wheels climb it; a lip too low to count does
// not, nor a kerb that the bus drifts onto at a shallow angle.
TEST_F(VehicleTest, KerbsAreClimbedSlowlyAndLeftFreely) {
    struct Case {
        const char* what;
        float top;      // of the slab, from the ground
        bool across;    // its edge across the bus's way, 14 m ahead; else along it, 3 m aside
        float heading;  // of the bus, degrees towards +x
        bool held;
    };
    const Case cases[] = {
        {"a kerb across the way", 0.14f, true, 0.f, true},
        {"a lip too low to count", 0.02f, true, 0.f, false},
        {"a kerb drifted onto at ten degrees", 0.14f, false, 10.f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject& slab = engine.scene().createObject("Slab");
        // Half the height as centre puts the slab's underside on the ground. Across the way, 60 m
        // centred on z = 44 begins at z = 14; alongside, 20 m centred on x = 13 begins at x = 3.
        // At ten degrees and 25 km/h the bus drifts about 3 m sideways in the 2.5 s watched.
        slab.setPosition(c.across ? glm::vec3(0, c.top * 0.5f, 44.f)
                                  : glm::vec3(13.f, c.top * 0.5f, 20.f));
        slab.addComponent<BoxCollider>()->setSize({20.f, c.top, 60.f});
        bus->setPosition({0, 0.05f, 0});
        bus->setRotation(glm::angleAxis(glm::radians(c.heading), glm::vec3(0, 1, 0)));
        // Lets the springs settle after the move, before the speed is set.
        run(0.5);
        car->setSpeed(25.f);
        hold(1.f);
        float slowest = 100.f;
        for (int i = 0; i < 150; ++i) {
            engine.frame();
            // The lowest speed is what tells the cases apart, since a held bus picks up speed
            // again once it is over the step.
            slowest = std::min(slowest, car->speed());
        }
        hold(0.f);
        if (c.held)
            EXPECT_LT(slowest, car->stepClimbSpeed + 3.f);
        else
            EXPECT_GT(slowest, 20.f);
        EXPECT_GT(bus->position().z, 11.f) << "its front wheels are over the step";
        // The bus is used again by the next case, so this slab has to be gone before that one is
        // placed.
        engine.scene().destroy(slab);
        run(0.1);
    }
}

// The wheels stand on whatever is under them from the step it gets there,
// however it got there: a slab just moved under them by code, one just made
// there, a kinematic platform carried there; the bus's front is lifted at
// once.
TEST_F(VehicleTest, WheelsMeetWhatIsPutUnderThemAtOnce) {
    enum class Came { MovedThere, MadeThere, CarriedThere };
    struct Case {
        const char* what;
        Came came;
    };
    for (const Case c : {Case{"moved there", Came::MovedThere}, Case{"made there", Came::MadeThere},
                         Case{"a kinematic platform carried there", Came::CarriedThere}}) {
        SCOPED_TRACE(c.what);
        // Four metres ahead of the origin lies under the front wheels. Centred 0.1 m up, a slab
        // 0.2 m thick rests on the ground with its top at 0.2.
        const glm::vec3 underFront = bus->position() + bus->forward() * 4.f + glm::vec3(0, 0.1f, 0);
        SceneObject& slab = engine.scene().createObject("Slab");
        // A slab to be made there waits in place as a bare object with no collider; the others
        // wait 30 m aside, already solid.
        slab.setPosition(c.came == Came::MadeThere ? underFront : underFront + glm::vec3(30, 0, 0));
        if (c.came != Came::MadeThere) {
            slab.addComponent<BoxCollider>()->setSize({6.f, 0.2f, 3.f});
            if (c.came == Came::CarriedThere) slab.addComponent<RigidBody>()->setKinematic(true);
        }
        run(1.0);  // long enough for Bullet to count the slab among the fixed
        // Whatever vertical speed is left from settling is subtracted below, so only the push of
        // the slab counts.
        const float rising = body->velocity().y;
        if (c.came == Came::MadeThere)
            slab.addComponent<BoxCollider>()->setSize({6.f, 0.2f, 3.f});
        else
            slab.setPosition(underFront);
        engine.frame();
        engine.frame();
        EXPECT_GT(body->velocity().y - rising, 0.2f) << "the front wheels are pushed up";
        run(1.0);
        EXPECT_EQ(car->wheelsOnGround(), 4);
        // A forward y of 0.02 is a nose raised by a little over one degree.
        EXPECT_GT(bus->forward().y, 0.02f) << "the front stands on the slab";
        engine.scene().destroy(slab);
        run(1.0);
    }
}

// Mounted, the kerb lets the bus off again at once, in reverse.
TEST_F(VehicleTest, AStepDownNeverHoldsTheBusBack) {
    SceneObject& pavement = engine.scene().createObject("Pavement");
    pavement.setPosition({0, 0.07f, 0});
    pavement.addComponent<BoxCollider>()->setSize({20.f, 0.14f, 8.f});  // under its front wheels
    // Set down above the pavement's top at 0.14, with the origin 3 m in front of its rear edge at
    // z = -4, so that reversing takes the front wheels down over that edge.
    bus->setPosition({0, 0.2f, -1.f});
    run(1.0);
    hold(-1.f);
    run(2.0);
    EXPECT_LT(car->speed(), -10.f);
    EXPECT_EQ(car->wheelsAtStep(), 0);
}

// The mode is a static setting, not part of the scene, so it must survive the load. The car
// belongs to the old scene and is not touched after it.
TEST_F(VehicleTest, ControlModeOutlivesScenes) {
    VehicleSettings::setControlMode(ControlMode::SteeringWheel);
    hold(0.2f, 1.f);
    run(1.0 / 60);
    EXPECT_NEAR(car->currentSteerAngle(), car->maxSteerAngle, 2.f) << "a wheel steers at once";
    engine.loadEmpty("again");
    EXPECT_EQ(VehicleSettings::controlMode(), ControlMode::SteeringWheel);
}

// One frame after it is added the camera must already be 12 m behind and 4 m above the bus, with
// no easing in from where it was made. Later changes of orbit are eased, hence the 3 s run before
// the swing is checked.
TEST_F(VehicleTest, ChaseCameraFollowsBehindAndOrbits) {
    SceneObject& cam = engine.scene().createObject("Camera");
    auto* chase = cam.addComponent<ChaseCamera>();
    chase->target = Ref<SceneObject>(bus);
    run(1.0 / 60);
    const glm::vec3 b = bus->position();
    EXPECT_NEAR(glm::distance(cam.position(), b + glm::vec3(0, 4, -12)), 0.f, 0.05f);
    const glm::vec3 look = glm::normalize(b + glm::vec3(0, chase->lookHeight, 0) - cam.position());
    EXPECT_GT(glm::dot(cam.forward(), look), 0.999f);

    chase->orbitX = 90.f;
    run(3);
    EXPECT_NEAR(cam.position().x, b.x - 12.f, 0.2f) << "orbitX swings round the target";

    // Frame-rate independent smoothing.
    auto settleAt = [&](double frameSeconds) {
        chase->orbitX = 0.f;
        // Starts both measurements from the same settled place behind the bus, so that only the
        // frame length differs.
        chase->snap();
        run(1.0 / 60);
        engine.setFrameSeconds(frameSeconds);
        chase->orbitX = 90.f;
        // Half a second is 15 frames of 1/30 s or 60 of 1/120 s. The small margin stops rounding
        // in the sum from adding one frame more.
        for (double t = 0; t < 0.5 - 1e-9; t += frameSeconds) engine.frame();
        // Put back before returning, because run() counts frames of 1/60 s.
        engine.setFrameSeconds(1.0 / 60);
        return cam.position();
    };
    const glm::vec3 slow = settleAt(1.0 / 30);
    const glm::vec3 fast = settleAt(1.0 / 120);
    EXPECT_LT(glm::distance(slow, fast), 0.3f);
}

}  // namespace
}  // namespace busline
