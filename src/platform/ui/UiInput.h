#pragma once
// Pointer and keyboard routing to the widgets: hits are tested in draw order
// (later siblings and children on top) against shown, interactable widgets;
// keyboard focus goes to the input field last clicked.
#include <glm/vec2.hpp>
#include <string>

namespace busline {

class Scene;
class Component;

struct UiInput {
    // Canvas coordinates (RectTransform::kCanvasWidth x kCanvasHeight, y up).
    static Component* hitTest(Scene& scene, glm::vec2 canvasPoint);
    static void pointerDown(Scene& scene, glm::vec2 canvasPoint);
    static void pointerUp(Scene& scene, glm::vec2 canvasPoint);
    static void pointerMove(Scene& scene, glm::vec2 canvasPoint);
    static void textInput(Scene& scene, const std::string& utf8);
    static void backspace(Scene& scene);
    static void submit(Scene& scene);
};

}  // namespace busline
