/*
 * Resolves a widget's anchors against the nearest ancestor that has a RectTransform, recursing up
 * to the canvas at each call with nothing cached, and registers the layout fields with the
 * computed corners as getters.
 */
#include "platform/ui/RectTransform.h"

#include "platform/Registry.h"
#include "platform/SceneObject.h"

namespace busline {

ScreenRect RectTransform::canvasRect() const {
    // Kept only when no ancestor has a RectTransform, so fullScreen has no effect on a nested
    // widget.
    ScreenRect parent = fullScreen ? UiCanvas::bounds() : UiCanvas::safeArea();
    for (SceneObject* p = gameObject().parent(); p; p = p->parent())
        if (auto* r = p->getComponent<RectTransform>()) {
            parent = r->canvasRect();
            break;
        }
    const glm::vec2 span = parent.max - parent.min;
    const glm::vec2 lo = parent.min + anchorMin * span;
    const glm::vec2 hi = parent.min + anchorMax * span;
    // Anchors 0 and 1 across a 1280 parent with size -40 give a width of 1240; equal anchors leave
    // size alone.
    const glm::vec2 own = (hi - lo) + size;
    const glm::vec2 pivotPoint = lo + (hi - lo) * pivot + anchoredPosition;
    ScreenRect r;
    r.min = pivotPoint - pivot * own;
    r.max = r.min + own;
    return r;
}

BUSLINE_REGISTER(RectTransform) {
    type.field(BUSLINE_MEMBER(anchorMin))
        .field(BUSLINE_MEMBER(anchorMax))
        .field(BUSLINE_MEMBER(pivot))
        .field(BUSLINE_MEMBER(anchoredPosition))
        .field(BUSLINE_MEMBER(size))
        .field(BUSLINE_MEMBER(uiScale))
        .field(BUSLINE_MEMBER(uiRotation))
        .field(BUSLINE_MEMBER(fullScreen))
        .getter("rectMin", [](RectTransform& r) { return r.canvasRect().min; })
        .getter("rectMax", [](RectTransform& r) { return r.canvasRect().max; });
}

}  // namespace busline
