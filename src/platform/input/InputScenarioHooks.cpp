// What scenario scripts can do with the player's keys:
//   key engine|door|horn|pause|focuslost   the action's key goes down for the next frame
#include <string>

#include "platform/ScenarioHooks.h"
#include "platform/input/Input.h"

namespace busline {

namespace {
[[maybe_unused]] const bool registered = [] {
    ScenarioHooks::addCommand("key", [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 1) return "usage: key engine|door|horn|pause|focuslost";
        const std::string& k = call.args[0].text;
        static const std::pair<const char*, Input::Action> keys[] = {
            {"engine", Input::Engine},
            {"door", Input::Door},
            {"horn", Input::Horn},
            {"pause", Input::Pause},
            {"focuslost", Input::FocusLost}};
        for (auto& [name, action] : keys)
            if (k == name) {
                Input::setPressed(action, true);
                return {};
            }
        return "unknown key " + k + " (engine, door, horn, pause or focuslost)";
    });
    return true;
}();
}  // namespace

}  // namespace busline
