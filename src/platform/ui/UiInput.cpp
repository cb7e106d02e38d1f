#include "platform/ui/UiInput.h"

#include <algorithm>

#include "platform/Scene.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

namespace busline {

namespace {
Ref<InputField> gFocused;
Ref<Component> gPressed;
Ref<Slider> gDragging;

Component* widgetOn(const SceneObject& o) {
    for (auto& c : o.components()) {
        Component* w = c.get();
        if (!w->enabled() || !w->alive()) continue;
        if (dynamic_cast<Button*>(w) || dynamic_cast<InputField*>(w) || dynamic_cast<Slider*>(w))
            return w;
    }
    return nullptr;
}

bool catchesPointer(const SceneObject& o) {
    if (widgetOn(o)) return true;
    for (auto& c : o.components())
        if (auto* img = dynamic_cast<Image*>(c.get()); img && img->enabled() && img->raycastTarget)
            return true;
    return false;
}

bool contains(const RectTransform& rt, glm::vec2 p) {
    ScreenRect r = rt.canvasRect();
    if (rt.uiScale != 1.f) {
        const glm::vec2 pivotPoint = r.min + (r.max - r.min) * rt.pivot;
        r.min = pivotPoint + (r.min - pivotPoint) * rt.uiScale;
        r.max = pivotPoint + (r.max - pivotPoint) * rt.uiScale;
        if (r.min.x > r.max.x) std::swap(r.min.x, r.max.x);
        if (r.min.y > r.max.y) std::swap(r.min.y, r.max.y);
    }
    return r.contains(p);
}

void topmost(const SceneObject& o, glm::vec2 p, const SceneObject*& hit) {
    if (!o.activeInHierarchy()) return;
    if (auto* rt = o.getComponent<RectTransform>();
        rt && rt->enabled() && catchesPointer(o) && contains(*rt, p))
        hit = &o;
    for (auto* child : o.children()) topmost(*child, p, hit);
}

bool interactable(Component* w) {
    if (auto* b = dynamic_cast<Button*>(w)) return b->reachable();
    if (auto* f = dynamic_cast<InputField*>(w)) return f->reachable();
    if (auto* s = dynamic_cast<Slider*>(w)) return s->reachable();
    return false;
}

float sliderValueAt(const Slider& s, glm::vec2 p) {
    const auto* rt = s.getComponent<RectTransform>();
    if (!rt) return s.value;
    const ScreenRect r = rt->canvasRect();
    const float w = r.max.x - r.min.x;
    const float t = w > 0.f ? std::clamp((p.x - r.min.x) / w, 0.f, 1.f) : 0.f;
    return s.minValue + (s.maxValue - s.minValue) * t;
}
}  // namespace

Component* UiInput::hitTest(Scene& scene, glm::vec2 p) {
    const SceneObject* hit = nullptr;
    for (auto* root : scene.roots()) topmost(*root, p, hit);
    for (const SceneObject* o = hit; o; o = o->parent())
        if (Component* w = widgetOn(*o)) return interactable(w) ? w : nullptr;
    return nullptr;
}

void UiInput::pointerDown(Scene& scene, glm::vec2 p) {
    Component* hit = hitTest(scene, p);
    if (InputField* f = gFocused.get(); f && f != hit) {
        gFocused = nullptr;
        if (f->focused()) f->endEdit();
    }
    gPressed = Ref<Component>(hit);
    gDragging = nullptr;
    if (auto* f = dynamic_cast<InputField*>(hit)) {
        gFocused = Ref<InputField>(f);
        f->setFocused(true);
    } else if (auto* s = dynamic_cast<Slider*>(hit)) {
        gDragging = Ref<Slider>(s);
        s->slide(sliderValueAt(*s, p));
    }
}

void UiInput::pointerUp(Scene& scene, glm::vec2 p) {
    Component* pressed = gPressed.get();
    gPressed = nullptr;
    gDragging = nullptr;
    // A click is a press and a release on the same button.
    if (auto* b = dynamic_cast<Button*>(pressed); b && hitTest(scene, p) == b) b->press();
}

void UiInput::pointerMove(Scene&, glm::vec2 p) {
    if (Slider* s = gDragging.get()) {
        const float v = sliderValueAt(*s, p);
        if (v != s->value) s->slide(v);
    }
}

InputField* UiInput::focusedField() {
    InputField* f = gFocused.get();
    return f && f->focused() && f->reachable() ? f : nullptr;
}

void UiInput::textInput(Scene&, const std::string& utf8) {
    if (InputField* f = focusedField()) {
        if (f->characterLimit > 0 && utf8Length(f->text) >= size_t(f->characterLimit)) return;
        f->setTextAsTyped(f->text + utf8);
    }
}

void UiInput::backspace(Scene&) {
    if (InputField* f = focusedField(); f && !f->text.empty()) {
        std::string t = f->text;
        utf8PopBack(t);
        f->setTextAsTyped(t);
    }
}

void UiInput::submit(Scene&) {
    if (InputField* f = focusedField()) {
        gFocused = nullptr;
        f->endEdit();
    }
}

void UiInput::reset() {
    gFocused = nullptr;
    gPressed = nullptr;
    gDragging = nullptr;
}

}  // namespace busline
