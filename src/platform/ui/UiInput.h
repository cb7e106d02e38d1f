#pragma once
// Pointer and keyboard routing to the widgets: hits are tested in draw order
// (depth-first scene order, later objects on top). The topmost shown widget or
// raycast-catching image under the pointer takes the hit; the hit goes to the
// widget on that object or its nearest parent with one, and only when that
// widget is interactable. Keyboard focus goes to the input field last clicked;
// clicking anywhere else ends its edit.
#include <glm/vec2.hpp>
#include <string>

namespace busline {

class Scene;
class Component;
class InputField;

struct UiInput {
    // Canvas coordinates (RectTransform::kCanvasWidth x kCanvasHeight, y up).
    static Component* hitTest(Scene& scene, glm::vec2 canvasPoint);
    static void pointerDown(Scene& scene, glm::vec2 canvasPoint);
    static void pointerUp(Scene& scene, glm::vec2 canvasPoint);
    static void pointerMove(Scene& scene, glm::vec2 canvasPoint);
    static void textInput(Scene& scene, const std::string& utf8);
    static void backspace(Scene& scene);
    static void submit(Scene& scene);
    // The field that keyboard input goes to, or null.
    static InputField* focusedField();
    // Forgets focus and any pointer press in progress.
    static void reset();
};

}  // namespace busline
