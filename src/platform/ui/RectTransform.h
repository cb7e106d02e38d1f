#pragma once
// Screen-space layout of a UI widget on the canvas (UiCanvas: 1280 x 720 units
// scaled uniformly to the screen). Anchors are 0..1 of the parent rectangle; a
// root widget's parent is the canvas's safe area, or the whole canvas for a
// full-screen one (backgrounds, dimming overlays). The anchored position is the
// offset of the pivot from the anchor point in canvas units; y grows upwards.
#include <glm/vec2.hpp>

#include "platform/Component.h"
#include "platform/ui/UiCanvas.h"

namespace busline {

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
    // Lays out against the whole screen rather than the safe area (only for a
    // widget with no RectTransform above it).
    bool fullScreen = false;

    // The widget's rectangle on the canvas (before rotation and scale).
    ScreenRect canvasRect() const;
};

}  // namespace busline
