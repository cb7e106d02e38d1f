/*
 * Holds the widgets' actions, their registration and the UTF-8 helpers behind text limits. Button,
 * InputField and Slider share one pattern: an action is refused unless the widget is reachable,
 * then the state is updated and the bindings are invoked, so handlers see the new state. Pointer
 * input, scenario commands and registered operations all go through these same methods.
 */
#include "platform/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/Bindings.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"

namespace busline {

// Counts code points by skipping continuation bytes, those of the form 10xxxxxx: "é" is two bytes
// but counts as one.
size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string utf8Truncate(const std::string& s, size_t codePoints) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Cuts just before the first lead byte past the limit, so no character is split. A
            // string within the limit is returned whole.
            if (n == codePoints) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

// Removes bytes up to and including the last lead byte, so a multi-byte character goes as a whole;
// an empty string stays empty.
void utf8PopBack(std::string& s) {
    while (!s.empty()) {
        const bool continuation = (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80;
        s.pop_back();
        if (!continuation) break;
    }
}

bool Button::reachable() const {
    return interactable && isActiveAndEnabled();
}

bool Button::press() {
    if (!reachable()) return false;
    invokeBindings(onClick);
    return true;
}

bool InputField::reachable() const {
    return interactable && isActiveAndEnabled();
}

bool InputField::setTextAsTyped(const std::string& t) {
    if (!reachable()) return false;
    text = characterLimit > 0 ? utf8Truncate(t, size_t(characterLimit)) : t;
    const Value typed(text);
    invokeBindings(onValueChanged, &typed);
    return true;
}

// Tests neither reachability nor focus, so every call fires onEndEdit. The flag drops first, so
// handlers see the field unfocused.
void InputField::endEdit() {
    focused_ = false;
    const Value typed(text);
    invokeBindings(onEndEdit, &typed);
}

bool Slider::reachable() const {
    return interactable && isActiveAndEnabled();
}

bool Slider::slide(float v) {
    if (!reachable()) return false;
    // std::clamp needs its bounds in order; sorting them lets a reversed slider, say 10 down to 0,
    // still clamp to 0..10.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    value = std::clamp(v, lo, hi);
    const Value moved(value);
    invokeBindings(onValueChanged, &moved);
    return true;
}

BUSLINE_REGISTER(Text) {
    type.field(BUSLINE_MEMBER(text))
        .field(BUSLINE_MEMBER(fontSize))
        .field(BUSLINE_MEMBER(color))
        .field(BUSLINE_MEMBER(align))
        .field(BUSLINE_MEMBER(bold))
        .field(BUSLINE_MEMBER(ellipsis))
        .field(BUSLINE_MEMBER(outline));
}

BUSLINE_REGISTER(Image) {
    type.field(BUSLINE_MEMBER(sprite))
        .field(BUSLINE_MEMBER(color))
        .field(BUSLINE_MEMBER(cornerRadius))
        .field(BUSLINE_MEMBER(raycastTarget));
}

BUSLINE_REGISTER(Button) {
    type.field(BUSLINE_MEMBER(interactable))
        .field(BUSLINE_MEMBER(defaultButton))
        .field(BUSLINE_MEMBER(selected))
        .field(BUSLINE_MEMBER(onClick))
        .op(BUSLINE_MEMBER(press));
}

BUSLINE_REGISTER(InputField) {
    type.field(BUSLINE_MEMBER(text))
        .field(BUSLINE_MEMBER(placeholder))
        .field(BUSLINE_MEMBER(characterLimit))
        .field(BUSLINE_MEMBER(interactable))
        .field(BUSLINE_MEMBER(onValueChanged))
        .field(BUSLINE_MEMBER(onEndEdit))
        .getter(BUSLINE_MEMBER(focused))
        .op(BUSLINE_MEMBER(setTextAsTyped))
        .op(BUSLINE_MEMBER(endEdit));
}

BUSLINE_REGISTER(Slider) {
    type.field(BUSLINE_MEMBER(minValue))
        .field(BUSLINE_MEMBER(maxValue))
        .field(BUSLINE_MEMBER(value))
        .field(BUSLINE_MEMBER(interactable))
        .field(BUSLINE_MEMBER(onValueChanged))
        .op(BUSLINE_MEMBER(slide));
}

float BarChart::scale() const {
    // A positive range is a minimum: with range 5, the values 3 and -8 give 8, while 3 alone gives
    // 5. Infinite and NaN values are left out.
    float biggest = range > 0.f ? range : 0.f;
    for (float v : values)
        if (std::isfinite(v)) biggest = std::max(biggest, std::abs(v));
    // An empty or all-zero chart without a range gets 1, so the scale is always positive and can
    // be divided by.
    return biggest > 0.f ? biggest : 1.f;
}

BUSLINE_REGISTER(BarChart) {
    type.field(BUSLINE_MEMBER(values))
        .field(BUSLINE_MEMBER(labels))
        .field(BUSLINE_MEMBER(range))
        .field(BUSLINE_MEMBER(positiveColor))
        .field(BUSLINE_MEMBER(negativeColor))
        .field(BUSLINE_MEMBER(axisColor))
        .field(BUSLINE_MEMBER(unit));
}

}  // namespace busline
