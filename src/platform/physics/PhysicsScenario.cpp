// Scenario commands of the physics: `enter PATH ZONE` and `leave PATH ZONE`.
#include "platform/ScenarioHooks.h"
#include "platform/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace busline {

namespace {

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
    if (enter)
        world->scriptedEnter(*mover, *zone);
    else
        world->scriptedLeave(*mover, *zone);
    return {};
}

[[maybe_unused]] const bool kRegistered = [] {
    ScenarioHooks::addCommand("enter",
                              [](const ScenarioCall& c) { return triggerCommand(c, true); });
    ScenarioHooks::addCommand("leave",
                              [](const ScenarioCall& c) { return triggerCommand(c, false); });
    return true;
}();

}  // namespace

}  // namespace busline
