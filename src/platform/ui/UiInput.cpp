/*
 * Turns pointer and key events into calls on widgets, pedals and steering wheels. A press first
 * finds the topmost object, which either binds a pedal or wheel to that pointer or leads to a
 * widget through hitTest. Later moves and releases look in the held map first and reach the widget
 * state only when the pointer is not there. Focus, the current press and the slider drag live in
 * file-level variables shared by all scenes, and reset() clears them.
 */
#include "platform/ui/UiInput.h"

#include <algorithm>
#include <map>

#include "platform/Scene.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "platform/input/KeyBindings.h"
#include "platform/vehicle/PedalButton.h"
#include "platform/vehicle/SteeringWheel.h"

namespace busline {

namespace {
Ref<InputField> gFocused;
Ref<Component> gPressed;
Ref<Slider> gDragging;
// Only the pointer that made the latest widget press can drag its slider or complete its click.
int gPressedPointer = 0;
// The pedals and wheels held, by pointer.
struct Held {
    Ref<PedalButton> pedal;
    Ref<SteeringWheel> wheel;
};
// An entry lasts from the pointerDown that took the control until that pointer's pointerUp, or
// until reset().
std::map<int, Held>& held() {
    static std::map<int, Held> h;
    return h;
}

// A disabled widget is passed over as if absent, while one that is merely not interactable is
// still returned.
Component* widgetOn(const SceneObject& o) {
    for (auto& c : o.components()) {
        Component* w = c.get();
        if (!w->enabled() || !w->alive()) continue;
        if (dynamic_cast<Button*>(w) || dynamic_cast<InputField*>(w) || dynamic_cast<Slider*>(w))
            return w;
    }
    return nullptr;
}

// Pedals are not tested here, so a pedal's object needs something else that catches, such as an
// Image with raycastTarget.
bool catchesPointer(const SceneObject& o) {
    if (widgetOn(o)) return true;
    if (auto* w = o.getComponent<SteeringWheel>(); w && w->isActiveAndEnabled() && w->shown())
        return true;
    for (auto& c : o.components())
        if (auto* img = dynamic_cast<Image*>(c.get()); img && img->enabled() && img->raycastTarget)
            return true;
    return false;
}

bool contains(const RectTransform& rt, glm::vec2 p) {
    ScreenRect r = rt.canvasRect();
    // Scales the corners about the pivot: 100..200 with pivot 0.5 and scale 2 becomes 50..250. A
    // negative scale swaps the corners, so they are put back in order for contains().
    if (rt.uiScale != 1.f) {
        const glm::vec2 pivotPoint = r.min + (r.max - r.min) * rt.pivot;
        r.min = pivotPoint + (r.min - pivotPoint) * rt.uiScale;
        r.max = pivotPoint + (r.max - pivotPoint) * rt.uiScale;
        if (r.min.x > r.max.x) std::swap(r.min.x, r.max.x);
        if (r.min.y > r.max.y) std::swap(r.min.y, r.max.y);
    }
    return r.contains(p);
}

// Each later match overwrites hit, so children win over their parent and later siblings over
// earlier ones. An inactive object rules out its whole subtree, but a child can be hit outside its
// parent's rectangle.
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
    // A pointer beyond either end gives that end's value, and a zero-width slider gives minValue.
    // On a rectangle from x 100 to 300, x 250 gives 0.75, which is 7.5 in a 0..10 range.
    const float t = w > 0.f ? std::clamp((p.x - r.min.x) / w, 0.f, 1.f) : 0.f;
    return s.minValue + (s.maxValue - s.minValue) * t;
}

const SceneObject* topmostAt(Scene& scene, glm::vec2 p) {
    const SceneObject* hit = nullptr;
    for (auto* root : scene.roots()) topmost(*root, p, hit);
    return hit;
}

// The pressable buttons marked as a screen's default, in draw order.
void defaults(SceneObject& o, std::vector<Button*>& out) {
    if (!o.activeInHierarchy()) return;
    if (auto* b = o.getComponent<Button>(); b && b->defaultButton && b->reachable())
        out.push_back(b);
    for (auto* child : o.children()) defaults(*child, out);
}
}  // namespace

Component* UiInput::hitTest(Scene& scene, glm::vec2 p) {
    const SceneObject* hit = topmostAt(scene, p);
    // The climb stops at the first widget found even if it is not interactable, so a greyed-out
    // button does not pass its click to a widget above it in the hierarchy.
    for (const SceneObject* o = hit; o; o = o->parent())
        if (Component* w = widgetOn(*o)) return interactable(w) ? w : nullptr;
    return nullptr;
}

void UiInput::pointerDown(Scene& scene, glm::vec2 p, int pointer) {
    // A pedal or the wheel under the pointer is held by it, and nothing else
    // happens with that press.
    if (const SceneObject* top = topmostAt(scene, p)) {
        // Only the topmost object itself is checked for a pedal or wheel; unlike hitTest, there is
        // no climb to its parents.
        auto* pedal = top->getComponent<PedalButton>();
        auto* wheel = top->getComponent<SteeringWheel>();
        if (pedal && pedal->isActiveAndEnabled()) {
            pedal->pressed = true;
            held()[pointer].pedal = Ref<PedalButton>(pedal);
            return;
        }
        // A wheel that is already held is not grabbed again; the second press goes on to the
        // widget handling below.
        if (wheel && wheel->isActiveAndEnabled() && wheel->shown() && !wheel->held()) {
            wheel->grab(pointer, p);
            held()[pointer].wheel = Ref<SteeringWheel>(wheel);
            return;
        }
    }
    Component* hit = hitTest(scene, p);
    // The edit ends before the new press is recorded. Focus is cleared first, so the field's
    // handlers already see no focused field, and the focused() test avoids firing end-of-edit
    // again for an edit that ended elsewhere.
    if (InputField* f = gFocused.get(); f && f != hit) {
        gFocused = nullptr;
        if (f->focused()) f->endEdit();
    }
    gPressed = Ref<Component>(hit);
    gPressedPointer = pointer;
    gDragging = nullptr;
    if (auto* f = dynamic_cast<InputField*>(hit)) {
        gFocused = Ref<InputField>(f);
        f->setFocused(true);
    } else if (auto* s = dynamic_cast<Slider*>(hit)) {
        gDragging = Ref<Slider>(s);
        s->slide(sliderValueAt(*s, p));
    }
}

void UiInput::pointerUp(Scene& scene, glm::vec2 p, int pointer) {
    if (auto it = held().find(pointer); it != held().end()) {
        if (PedalButton* pedal = it->second.pedal.get()) pedal->pressed = false;
        if (SteeringWheel* wheel = it->second.wheel.get()) wheel->release(pointer);
        held().erase(it);
        return;
    }
    // The release of another pointer leaves the current press and drag untouched.
    if (pointer != gPressedPointer) return;
    // Read out before the state is cleared, so the click handlers run with no press in progress.
    Component* pressed = gPressed.get();
    gPressed = nullptr;
    gDragging = nullptr;
    // A click is a press and a release on the same button.
    if (auto* b = dynamic_cast<Button*>(pressed); b && hitTest(scene, p) == b) b->press();
}

void UiInput::pointerMove(Scene&, glm::vec2 p, int pointer) {
    if (auto it = held().find(pointer); it != held().end()) {
        if (SteeringWheel* wheel = it->second.wheel.get()) wheel->drag(pointer, p);
        return;
    }
    if (Slider* s = gDragging.get(); s && pointer == gPressedPointer) {
        const float v = sliderValueAt(*s, p);
        // Moving along y, or past an end already reached, leaves the value equal and fires no
        // handlers.
        if (v != s->value) s->slide(v);
    }
}

InputField* UiInput::focusedField() {
    InputField* f = gFocused.get();
    // A field hidden during its edit gets no typing, though gFocused still refers to it.
    return f && f->focused() && f->reachable() ? f : nullptr;
}

void UiInput::textInput(Scene&, const std::string& utf8) {
    if (InputField* f = focusedField()) {
        // A full field ignores typing without firing value-changed. Otherwise setTextAsTyped cuts
        // the excess: with limit 5, "abcd" plus "xyz" becomes "abcde".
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

bool UiInput::pressDefault(Scene& scene) {
    std::vector<Button*> found;
    for (auto* root : scene.roots()) defaults(*root, found);
    // The list is in draw order, so its last button is the topmost.
    return !found.empty() && found.back()->press();
}

void UiInput::key(Scene& scene, const std::string& name) {
    if (name == "Return" || name == "Keypad Enter") {
        // The edit ends first, so its end-of-edit handlers run before the default button's click
        // handlers.
        if (focusedField()) submit(scene);
        pressDefault(scene);
        return;
    }
    if (focusedField()) return;  // typing goes to the field, not to the bus
    KeyBindings::keyDown(name);
}

void UiInput::reset() {
    // The pressed flag lives on the pedal itself, so it must be cleared before the map forgets
    // which pedals were held. No click or end-of-edit handlers run in a reset.
    for (auto& [id, h] : held())
        if (PedalButton* pedal = h.pedal.get()) pedal->pressed = false;
    held().clear();
    gFocused = nullptr;
    gPressed = nullptr;
    gDragging = nullptr;
}

}  // namespace busline
