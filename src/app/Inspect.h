#pragma once
// What a page's test or tool may ask the running game (the browser build
// exports it to the page's script): where a UI object is and what it shows,
// or the value of a component's field. The answer is JSON:
//   "@HUD/PauseBtn"         {"scene":..., "found":true, "shown":true,
//                            "x":0.95, "y":0.02, "w":0.04, "h":0.07, "text":"..."}
//                           (x, y the top-left corner, in fractions of the
//                           screen; "text" when the object has a Text)
//   "VehicleController.speed"   {"scene":..., "found":true, "value":12.5}
//   "@HUD/Brake.PedalButton.pressed"   the same, of one object's component
//                           (numbers, flags and words as JSON's own, anything
//                           else in the scenario scripts' writing)
// An object or component that is not there gives "found":false.
#include <string>

namespace busline {

class Scene;

std::string inspect(Scene& scene, const std::string& query);

}  // namespace busline
