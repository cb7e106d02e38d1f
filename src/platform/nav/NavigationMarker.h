#pragma once
// An on-screen marker over its object (drawn by the renderer when enabled and
// not hidden). `target` is the place it stands for, so that the game can tell
// which markers lead where it wants the player to go; `hidden` is the game's
// say over a marker that something else enables.
#include <string>

#include <glm/vec4.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class NavigationMarker : public Component {
public:
    static void reflect(TypeBuilder<NavigationMarker>& type);

    std::string label;
    glm::vec4 color{1.f, 0.8f, 0.1f, 1.f};
    std::string icon = "marker";
    Ref<SceneObject> target;  // none: its own object
    bool hidden = false;

    SceneObject& standsFor() const {
        SceneObject* t = target.get();
        return t ? *t : gameObject();
    }
    bool shown() const { return isActiveAndEnabled() && !hidden; }
};

}  // namespace busline
