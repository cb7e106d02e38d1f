#pragma once
// Our own sprites, drawn as shapes: icons, flags of countries ("flag_fr") and
// avatars ("avatar_0" .. "avatar_7"). Every sprite fits the rectangle it is
// given, keeping its own proportions.
#include <string>

struct ImDrawList;

namespace busline {

struct SpriteArt {
    // Returns false for a name it does not know (the caller fills the rect).
    static bool draw(ImDrawList& dl, const std::string& name, float x0, float y0, float x1,
                     float y1, unsigned tint);
    static bool known(const std::string& name);
};

}  // namespace busline
