#include "platform/physics/ContactWatch.h"

#include <cstdio>

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/physics/PhysicsWorld.h"

namespace busline {

namespace {
// The other party, or its parent of that name: a collider may sit on a
// child of the object that names the thing.
const SceneObject* named(const SceneObject* o, const std::string& name) {
    if (name.empty()) return o;
    for (; o; o = o->parent())
        if (o->name() == name) return o;
    return nullptr;
}
}  // namespace

void ContactWatch::reset() {
    count = 0;
    lastWith.clear();
}

void ContactWatch::update() {
    const PhysicsWorld* physics = PhysicsWorld::get();
    if (!physics) return;
    for (const Contact& c : physics->contacts()) {
        const SceneObject* other = named(c.other(gameObject()), name);
        if (!other) continue;
        ++count;
        lastWith = other->name();
        lastAt = c.point;
        char line[160];
        std::snprintf(line, sizeof line, "%s touched %s at %.1f, %.1f", gameObject().name().c_str(),
                      lastWith.c_str(), double(c.point.x), double(c.point.z));
        Log::info(line);
    }
}

BUSLINE_REGISTER(ContactWatch) {
    type.field(BUSLINE_MEMBER(name))
        .readOnly(BUSLINE_MEMBER(count))
        .readOnly(BUSLINE_MEMBER(lastWith))
        .readOnly(BUSLINE_MEMBER(lastAt))
        .op(BUSLINE_MEMBER(reset));
}

}  // namespace busline
