// Scenario command of the vehicle platform: `drive throttle T steer S brake B`
// holds those inputs from now on, as a player's devices would.
#include <cmath>

#include "platform/ScenarioHooks.h"
#include "platform/input/Input.h"

namespace busline {

namespace {

std::string drive(const ScenarioCall& call) {
    const std::string usage = "usage: drive throttle T steer S brake B";
    if (call.args.size() % 2 != 0 || call.args.empty()) return usage;
    DriveInput in;
    for (size_t i = 0; i < call.args.size(); i += 2) {
        const std::string& name = call.args[i].text;
        double v = 0;
        if (!call.args[i + 1].value.toDouble(v) || call.args[i + 1].value.kind() == ValueKind::Bool)
            return usage + " (" + name + " needs a number, got " + call.args[i + 1].text + ")";
        if (!(v >= -1.0 && v <= 1.0))
            return name + " " + call.args[i + 1].text + " is outside -1..1";
        if (name == "throttle")
            in.throttle = float(v);
        else if (name == "steer")
            in.steer = float(v);
        else if (name == "brake")
            in.brake = float(v);
        else
            return usage + " (unknown input " + name + ")";
    }
    Input::held() = in;
    return {};
}

[[maybe_unused]] const bool kRegistered = [] {
    ScenarioHooks::addCommand("drive", drive);
    return true;
}();

}  // namespace

}  // namespace busline
