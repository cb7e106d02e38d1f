#pragma once
// Screen-space layout of a UI widget, on a reference canvas of 1280 x 720 that
// the UI drawer scales to the window. Anchors are 0..1 of the parent rectangle
// (the screen for a root widget); the anchored position is the offset of the
// pivot from the anchor point in canvas units; y grows upwards.
#include <glm/vec2.hpp>

#include "platform/Component.h"

namespace busline {

struct ScreenRect {
    glm::vec2 min{0.f};  // canvas units, bottom-left
    glm::vec2 max{0.f};
    bool contains(glm::vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y;
    }
};

class RectTransform : public Component {
public:
    static void reflect(TypeBuilder<RectTransform>& type);

    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.f};
    glm::vec2 size{100.f, 100.f};  // added to the anchors' span
    float uiScale = 1.f;
    float uiRotation = 0.f;  // degrees about the screen axis

    static constexpr float kCanvasWidth = 1280.f;
    static constexpr float kCanvasHeight = 720.f;
    // The widget's rectangle on the canvas (before rotation and scale).
    ScreenRect canvasRect() const;
};

}  // namespace busline
