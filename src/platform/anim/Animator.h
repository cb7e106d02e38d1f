#pragma once
// A small state machine of boolean parameters that drives procedural animations
// of our own: a door swinging open ("Open"), wipers sweeping ("Whiper"), a
// button's attention pulse (while enabled). Which animation it plays is `clip`.
//
// Animations run in scaled time, so a paused game holds them.
#include <map>
#include <string>

#include "platform/Component.h"

namespace busline {

class Animator : public Component {
public:
    static void reflect(TypeBuilder<Animator>& type);

    // "door", "wipers", "pulse", or "" for parameters only.
    std::string clip;
    std::map<std::string, bool> params;

    static constexpr float kDoorSeconds = 0.6f;   // closed to open
    static constexpr float kWiperSeconds = 1.2f;  // one full sweep out and back
    static constexpr float kPulseSeconds = 1.0f;  // one pulse

    void SetBool(const std::string& name, bool value) { params[name] = value; }
    bool GetBool(const std::string& name) const {
        auto it = params.find(name);
        return it != params.end() && it->second;
    }
    // 0..1 progress of the current animation, for the renderer and UI drawer.
    float phase() const { return phase_; }

protected:
    void update() override;
    void onDisable() override;
    float phase_ = 0.f;

private:
    float progress_ = 0.f;  // linear clock behind phase_: 0..1 door, 0..2 wipers, 0..1 pulse
};

}  // namespace busline
