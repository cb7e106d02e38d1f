#pragma once
// An on-screen marker over its object (drawn by the renderer when enabled).
#include <string>

#include <glm/vec4.hpp>

#include "platform/Component.h"

namespace busline {

class NavigationMarker : public Component {
public:
    static void reflect(TypeBuilder<NavigationMarker>& type);

    std::string label;
    glm::vec4 color{1.f, 0.8f, 0.1f, 1.f};
    std::string icon = "marker";
};

}  // namespace busline
