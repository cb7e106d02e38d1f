#pragma once
// Pointer and keyboard routing to the widgets: hits are tested in draw order
// (depth-first scene order, later objects on top). The topmost shown widget or
// raycast-catching image under the pointer takes the hit; the hit goes to the
// widget on that object or its nearest parent with one, and only when that
// widget is interactable. Keyboard focus goes to the input field last clicked;
// clicking anywhere else ends its edit. Each pointer (the mouse, each finger)
// has its own id: a pedal or the steering wheel stays with the pointer that
// took it while other pointers press buttons.
#include <glm/vec2.hpp>
#include <string>

namespace busline {

class Scene;
class Component;
class InputField;

struct UiInput {
    // Canvas coordinates (UiCanvas units, y up).
    static Component* hitTest(Scene& scene, glm::vec2 canvasPoint);
    static void pointerDown(Scene& scene, glm::vec2 canvasPoint, int pointer = 0);
    static void pointerUp(Scene& scene, glm::vec2 canvasPoint, int pointer = 0);
    static void pointerMove(Scene& scene, glm::vec2 canvasPoint, int pointer = 0);
    // A key by its name ("Return", "W"), as the window sees it: Enter ends the
    // edit of a focused field and presses the screen's default button; every
    // other key goes to the key bindings unless a field takes the typing.
    static void key(Scene& scene, const std::string& name);
    // Presses the topmost reachable button marked as its screen's default.
    // Returns whether one was pressed.
    static bool pressDefault(Scene& scene);
    static void textInput(Scene& scene, const std::string& utf8);
    static void backspace(Scene& scene);
    static void submit(Scene& scene);
    // The field that keyboard input goes to, or null.
    static InputField* focusedField();
    // Forgets focus and any pointer press in progress.
    static void reset();
};

}  // namespace busline
