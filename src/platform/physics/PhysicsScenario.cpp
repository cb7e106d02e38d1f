// Scenario commands of the physics: `enter PATH ZONE` and `leave PATH ZONE`;
// `expect clear PATH RADIUS`, that a sphere of RADIUS metres at the object's
// position overlaps no solid scenery (static colliders; bodies do not count).
#include "platform/ScenarioHooks.h"
#include "platform/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace busline {

namespace {

// Serves both commands and returns an empty string on success, otherwise the message to show.
// Errors found while reading the arguments come before the check that they name objects.
std::string triggerCommand(const ScenarioCall& call, bool enter) {
    const std::string usage = "usage: " + call.command + " PATH ZONE";
    if (call.args.size() != 2) return usage;
    for (auto& a : call.args)
        if (!a.error.empty()) return a.error;
    SceneObject* mover = call.args[0].object();
    SceneObject* zone = call.args[1].object();
    if (!mover) return usage + " (" + call.args[0].text + " is no object)";
    if (!zone) return usage + " (" + call.args[1].text + " is no object)";
    PhysicsWorld* world = PhysicsWorld::get();
    if (!world) return "no physics is running";
    // Both calls report to the components at once, without waiting for a step. An entered pair is
    // held as scripted until `leave`, so steps in between report neither its entering nor its
    // leaving.
    if (enter)
        world->scriptedEnter(*mover, *zone);
    else
        world->scriptedLeave(*mover, *zone);
    return {};
}

std::string expectClear(const ScenarioCall& call) {
    const std::string usage = "usage: expect clear PATH RADIUS";
    if (call.args.size() != 2) return usage;
    if (!call.args[0].error.empty()) return call.args[0].error;
    SceneObject* o = call.args[0].object();
    if (!o) return usage + " (" + call.args[0].text + " is no object)";
    double radius = 0;
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!call.args[1].value.toDouble(radius) || !(radius > 0))
        return usage + " (the radius must be a number above 0)";
    PhysicsWorld* world = PhysicsWorld::get();
    if (!world) return "no physics is running";
    // Passing `o` leaves out the body of its own RigidBody, and `true` limits the search to the
    // static group, which includes query-only colliders.
    const auto inside = world->overlapSphere(o->position(), float(radius), o, true);
    if (inside.empty()) return {};
    std::string names;
    for (SceneObject* s : inside) names += (names.empty() ? "" : ", ") + s->path();
    return "expected " + o->name() + " clear of the scenery, got inside " + names;
}

// Initialising this constant registers the commands as the program starts; its value is not used.
[[maybe_unused]] const bool kRegistered = [] {
    ScenarioHooks::addCommand("enter",
                              [](const ScenarioCall& c) { return triggerCommand(c, true); });
    ScenarioHooks::addCommand("leave",
                              [](const ScenarioCall& c) { return triggerCommand(c, false); });
    ScenarioHooks::addCommand("expect clear", expectClear);
    return true;
}();

}  // namespace

}  // namespace busline
