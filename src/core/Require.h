#pragma once
// Required scene set-up reached through an object: a missing object or a missing
// component on it is a set-up error, reported as a MissingReference so that the
// operation meeting it stops there (the engine logs it).
#include <string>

#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"

namespace busline {

template <class T>
T& requireComponent(SceneObject& object) {
    if (T* c = object.getComponent<T>()) return *c;
    throw MissingReference("no " + registeredName(typeid(T)) + " on " + object.path());
}

template <class T>
T& requireComponent(const Ref<SceneObject>& object) {
    return requireComponent<T>(object.require());
}

// The i-th child, which the scene must provide.
inline SceneObject& requireChild(SceneObject& object, size_t index) {
    if (SceneObject* c = object.child(index)) return *c;
    throw MissingReference(object.path() + " has no child " + std::to_string(index));
}

inline void setShown(const Ref<SceneObject>& object, bool shown) {
    object->setActive(shown);
}

}  // namespace busline
