#pragma once
// A place shown on the minimap with a sprite of the sprite library while it is
// within the map's reach; a pinned one stays on the map's rim, on its side,
// when it is farther away.
#include <string>

#include <glm/vec4.hpp>

#include "platform/Component.h"

namespace busline {

class MinimapIcon : public Component {
public:
    static void reflect(TypeBuilder<MinimapIcon>& type);

    std::string sprite = "circle";
    glm::vec4 color{1.f};
    glm::vec4 background{0.16f, 0.45f, 0.85f, 1.f};
    bool pinned = false;
};

}  // namespace busline
