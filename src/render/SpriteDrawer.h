#pragma once
// Draws the SpriteLibrary's vector sprites with Dear ImGui: each fits the
// rectangle it is given, centred and keeping its own proportions, its colours
// multiplied by the tint.
#include <string>

struct ImDrawList;

namespace busline {

struct Sprite;

struct SpriteDrawer {
    // Returns false for a name the library does not know (the caller fills the rect).
    static bool draw(ImDrawList& dl, const std::string& name, float x0, float y0, float x1,
                     float y1, unsigned tint);
    static void draw(ImDrawList& dl, const Sprite& sprite, float x0, float y0, float x1, float y1,
                     unsigned tint);
};

}  // namespace busline
