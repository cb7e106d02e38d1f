#pragma once
// UI widgets as components. Each sits on an object with a RectTransform. They
// work headless: a press, a typed text or a slider move runs the same handlers
// the window's pointer and keyboard do.
#include <cstddef>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/Component.h"
#include "platform/Value.h"

namespace busline {

enum class TextAlign { Left = 0, Center = 1, Right = 2 };

class Text : public Component {
public:
    static void reflect(TypeBuilder<Text>& type);

    std::string text;
    float fontSize = 24.f;
    glm::vec4 color{1.f};
    TextAlign align = TextAlign::Center;
    bool bold = false;
    // A text wider than its rectangle is cut on screen with "..." instead of
    // running over its neighbours; the text itself is never shortened.
    bool ellipsis = false;
    // Drawn with a dark outline, so that a line over the 3D view reads on snow,
    // sky and road markings alike.
    bool outline = false;
};

// A named sprite: the UI drawer knows how to draw each name (our own icons,
// avatars and flags), or fills the rectangle with `color` when it has none.
class Image : public Component {
public:
    static void reflect(TypeBuilder<Image>& type);

    std::string sprite;
    glm::vec4 color{1.f};
    float cornerRadius = 0.f;
    // Catches the pointer: a click on it goes to the widget on its object or
    // the nearest parent with one, never to what lies below.
    bool raycastTarget = true;
};

class Button : public Component {
public:
    static void reflect(TypeBuilder<Button>& type);

    bool interactable = true;
    // Pressed by Enter when it is the topmost such button on screen (a
    // wizard's Next, a dialog's confirm).
    bool defaultButton = false;
    // Shown as the chosen one of its group (the active control scheme, the
    // quality level, an engine that runs): a bright rim and a tick.
    bool selected = false;
    std::vector<Binding> onClick;
    // Runs the click handlers when the button is shown, enabled and
    // interactable. Returns whether it did.
    bool press();
    bool reachable() const;
};

class InputField : public Component {
public:
    static void reflect(TypeBuilder<InputField>& type);

    std::string text;
    std::string placeholder;
    int characterLimit = 0;  // 0: none
    bool interactable = true;
    std::vector<Binding> onValueChanged;  // dynamic bindings receive the text
    std::vector<Binding> onEndEdit;
    // As typing would: replaces the text (cut to characterLimit) and fires
    // value-changed. Refused, returning false, when the field is hidden or not
    // interactable.
    bool setTextAsTyped(const std::string& t);
    // Ends the edit: fires end-of-edit with the text and drops the focus.
    void endEdit();
    // Whether the player can reach it: shown, enabled and interactable.
    bool reachable() const;
    bool focused() const { return focused_; }
    void setFocused(bool f) { focused_ = f; }

private:
    bool focused_ = false;
};

class Slider : public Component {
public:
    static void reflect(TypeBuilder<Slider>& type);

    float minValue = 0.f;
    float maxValue = 1.f;
    float value = 1.f;
    bool interactable = true;
    std::vector<Binding> onValueChanged;  // dynamic bindings receive the value
    // As dragging would: clamps, sets and fires value-changed. Refused,
    // returning false, when the slider is hidden or not interactable.
    bool slide(float v);
    bool reachable() const;
};

// A bar chart: one bar per value from a baseline at zero, up for positive
// values and down for negative ones, with a label under each.
class BarChart : public Component {
public:
    static void reflect(TypeBuilder<BarChart>& type);

    std::vector<float> values;
    std::vector<std::string> labels;
    // The value that fills half the height (from the baseline to the top);
    // larger values stretch the scale. 0: the largest value's size.
    float range = 0.f;
    glm::vec4 positiveColor{0.93f, 0.42f, 0.36f, 1.f};
    glm::vec4 negativeColor{0.4f, 0.66f, 1.f, 1.f};
    glm::vec4 axisColor{1.f, 1.f, 1.f, 0.55f};
    std::string unit;  // written with the scale, e.g. "s"

    // The half-height scale the bars are drawn to.
    float scale() const;
};

}  // namespace busline

namespace busline {
// UTF-8 helpers for the text widgets.
size_t utf8Length(const std::string& s);
std::string utf8Truncate(const std::string& s, size_t codePoints);
void utf8PopBack(std::string& s);
}  // namespace busline

BUSLINE_ENUM_NAMES(busline::TextAlign, "Left", "Center", "Right");
