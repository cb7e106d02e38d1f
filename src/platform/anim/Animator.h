#pragma once
// A small state machine of boolean parameters that drives procedural animations
// of our own: a door swinging open ("Open"), wipers sweeping ("Whiper"), a
// button's attention pulse (while enabled). Which animation it plays is `clip`.
#include <map>
#include <string>

#include "platform/Component.h"

namespace busline {

class Animator : public Component {
public:
    // "door", "wipers", "pulse", or "" for parameters only.
    std::string clip;
    std::map<std::string, bool> params;

    void SetBool(const std::string& name, bool value) { params[name] = value; }
    bool GetBool(const std::string& name) const {
        auto it = params.find(name);
        return it != params.end() && it->second;
    }
    // 0..1 progress of the current animation, for the renderer and UI drawer.
    float phase() const { return phase_; }

protected:
    float phase_ = 0.f;
};

}  // namespace busline
