#include "platform/anim/Animator.h"

#include <cmath>
#include <memory>

#include <glm/gtc/constants.hpp>

#include "platform/Registry.h"
#include "platform/Time.h"
#include "platform/anim/Tween.h"

namespace busline {

void Animator::update() {
    const float dt = float(Time::deltaTime());
    if (clip == "door") {
        // Swings towards the state "Open" asks for, easing at both ends.
        const float step = dt / kDoorSeconds;
        progress_ =
            GetBool("Open") ? std::min(1.f, progress_ + step) : std::max(0.f, progress_ - step);
        phase_ = easeProgress(Ease::InOutQuad, progress_);
    } else if (clip == "wipers") {
        // Out and back continuously while "Whiper" is on; when it goes off the
        // wipers finish their sweep and park at 0.
        const float step = 2.f * dt / kWiperSeconds;
        if (GetBool("Whiper")) {
            progress_ = std::fmod(progress_ + step, 2.f);
        } else if (progress_ > 0.f) {
            progress_ = progress_ < 1.f ? std::max(0.f, progress_ - step) : progress_ + step;
            if (progress_ >= 2.f) progress_ = 0.f;
        }
        const float sweep = progress_ <= 1.f ? progress_ : 2.f - progress_;
        phase_ = easeProgress(Ease::InOutQuad, sweep);
    } else if (clip == "pulse") {
        progress_ = std::fmod(progress_ + dt / kPulseSeconds, 1.f);
        phase_ = 0.5f - 0.5f * std::cos(progress_ * glm::two_pi<float>());
    }
}

void Animator::onDisable() {
    // A disabled pulse shows the widget at rest. Doors and wipers keep their pose.
    if (clip == "pulse") progress_ = phase_ = 0.f;
}

namespace {
// "params.NAME" reads and writes one boolean parameter. The answers live for
// the process, as the registry expects.
const FieldInfo* paramField(const std::string& name) {
    static const std::string prefix = "params.";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return nullptr;
    static std::map<std::string, std::unique_ptr<FieldInfo>> known;
    auto& slot = known[name];
    if (!slot) {
        const std::string param = name.substr(prefix.size());
        auto f = std::make_unique<FieldInfo>();
        f->name = name;
        f->kind = ValueKind::Bool;
        f->typeName = "bool";
        f->serialized = false;
        f->get = [param](Component& c) { return Value(static_cast<Animator&>(c).GetBool(param)); };
        f->set = [param](Component& c, const Value& v) {
            bool b = false;
            std::string err = FieldTraits<bool>::from(v, b);
            if (err.empty()) static_cast<Animator&>(c).SetBool(param, b);
            return err;
        };
        slot = std::move(f);
    }
    return slot.get();
}
}  // namespace

BUSLINE_REGISTER(Animator) {
    type.field(BUSLINE_MEMBER(clip))
        .getter(BUSLINE_MEMBER(phase))
        .op(BUSLINE_MEMBER(SetBool))
        .dynamicField(paramField);
}

}  // namespace busline
