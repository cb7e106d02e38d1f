/*
 * Moves scene objects towards a target position, rotation or scale over time. The public calls
 * read the object's present value as the start, then hand a Running record to the engine's
 * TweenSystem, which steps its list after each update and writes the eased value back. The list
 * holds at most one tween per object and property, because starting one first removes its
 * predecessor. With no engine or system to step it, the value is set to the target at once.
 */
#include "platform/anim/Tween.h"

#include <algorithm>
#include <string>
#include <vector>

#include <tweeny/easing.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace busline {

// The end returns 1 without running a curve, so rounding in the easing formula cannot leave it
// slightly short. apply() relies on this: only at 1 or more does it write the stored target
// itself. Default shares the OutQuad curve, where t = 0.4 gives 0.4 * 1.6 = 0.64.
float easeProgress(Ease ease, float t) {
    t = std::clamp(t, 0.f, 1.f);
    if (t >= 1.f) return 1.f;
    using tweeny::easing;
    switch (ease) {
        case Ease::Linear:
            return easing::linear.run(t, 0.f, 1.f);
        case Ease::InOutQuad:
            return easing::quadraticInOut.run(t, 0.f, 1.f);
        case Ease::OutCubic:
            return easing::cubicOut.run(t, 0.f, 1.f);
        case Ease::Default:
        case Ease::OutQuad:
            break;
    }
    return easing::quadraticOut.run(t, 0.f, 1.f);
}

namespace {

enum class Property { Position, Rotation, Scale };

const char* propertyName(Property p) {
    switch (p) {
        case Property::Position:
            return "move";
        case Property::Rotation:
            return "rotate";
        case Property::Scale:
            return "scale";
    }
    return "?";
}

struct Running {
    Ref<SceneObject> object;
    std::string path;  // for the log line once the object is gone
    Property property;
    Ease ease;
    double duration;
    double elapsed = 0;
    // Position and scale share the vector pair and rotation uses the quaternions; property decides
    // which pair apply() reads.
    glm::vec3 fromVec{0.f}, toVec{0.f};
    glm::quat fromRot{1.f, 0.f, 0.f, 0.f}, toRot{1.f, 0.f, 0.f, 0.f};
};

// Below 1 the value is blended from the start, not from the last frame's value, so errors do not
// add up over a long tween. Position is written in world space, scale and rotation in local space,
// matching what the public calls read as the start.
void apply(SceneObject& o, const Running& r, float e) {
    switch (r.property) {
        case Property::Position:
            o.setPosition(e >= 1.f ? r.toVec : glm::mix(r.fromVec, r.toVec, e));
            break;
        case Property::Scale:
            o.setLocalScale(e >= 1.f ? r.toVec : glm::mix(r.fromVec, r.toVec, e));
            break;
        case Property::Rotation:
            o.setLocalRotation(e >= 1.f ? r.toRot : glm::slerp(r.fromRot, r.toRot, e));
            break;
    }
}

}  // namespace

class TweenSystem : public EngineSystem {
public:
    // Needs a live object, since the reference is taken without a check. The old tween is removed
    // before the duration is looked at, so a zero-length call also cancels a running one.
    void start(Running r) {
        SceneObject& o = *r.object.get();
        std::erase_if(tweens_, [&](const Running& t) {
            return t.object.get() == &o && t.property == r.property;
        });
        // Written as a negation so that a NaN duration lands at once too, like zero and negative
        // ones. afterUpdate() can then divide by the duration freely.
        if (!(r.duration > 0)) {
            apply(o, r, 1.f);
            return;
        }
        tweens_.push_back(std::move(r));
    }
    void kill(const SceneObject& o) {
        std::erase_if(tweens_, [&](const Running& t) { return t.object.get() == &o; });
    }
    bool running(const SceneObject& o) const {
        return std::any_of(tweens_.begin(), tweens_.end(),
                           [&](const Running& t) { return t.object.get() == &o; });
    }
    size_t count() const { return tweens_.size(); }

    void afterUpdate() override {
        if (tweens_.empty()) return;
        const double dt = Engine::current().deltaTime();
        // Swap out: applying a tween may start another (through a transform
        // listener), which then lands in the fresh list.
        std::vector<Running> current;
        current.swap(tweens_);
        std::vector<Running> keep;
        keep.reserve(current.size());
        for (auto& r : current) {
            SceneObject* o = r.object.get();
            if (!o) {
                Log::warning("Tween: " + r.path + " was destroyed during its " +
                             propertyName(r.property) + " tween; the tween ends");
                continue;
            }
            // With a duration of 0.5 and frames of 0.2, t runs 0.4, 0.8, then 1 (capped from 1.2),
            // so the third frame lands on the target and the tween is not kept.
            r.elapsed += dt;
            const float t = float(std::min(1.0, r.elapsed / r.duration));
            apply(*o, r, easeProgress(r.ease, t));
            if (t < 1.f) keep.push_back(std::move(r));
        }
        // Tweens started while applying replace older ones of the same property.
        for (auto& fresh : tweens_)
            std::erase_if(keep, [&](const Running& t) {
                return t.object.get() == fresh.object.get() && t.property == fresh.property;
            });
        // Tweens started during this pass join the list without being stepped, so their first
        // advance comes with the next frame.
        keep.insert(keep.end(), std::make_move_iterator(tweens_.begin()),
                    std::make_move_iterator(tweens_.end()));
        tweens_.swap(keep);
    }
    void sceneUnloading(Scene&) override { tweens_.clear(); }

private:
    std::vector<Running> tweens_;
};

BUSLINE_ENGINE_SYSTEM(TweenSystem);

namespace {
TweenSystem* system() {
    return Engine::exists() ? Engine::current().system<TweenSystem>() : nullptr;
}

// The path is stored while the object still exists, because afterUpdate() needs it for the log
// once the reference yields null.
void startTween(SceneObject& o, Running r) {
    r.object = Ref<SceneObject>(&o);
    r.path = o.path();
    if (TweenSystem* s = system()) return s->start(std::move(r));
    apply(o, r, 1.f);  // no frame loop to run it: land at once
}
}  // namespace

void Tween::move(SceneObject& object, const glm::vec3& to, double seconds, Ease ease) {
    Running r{.object = {},
              .path = {},
              .property = Property::Position,
              .ease = ease,
              .duration = seconds};
    r.fromVec = object.position();
    r.toVec = to;
    startTween(object, std::move(r));
}

void Tween::rotate(SceneObject& object, const glm::quat& to, double seconds, Ease ease) {
    Running r{.object = {},
              .path = {},
              .property = Property::Rotation,
              .ease = ease,
              .duration = seconds};
    r.fromRot = object.localRotation();
    r.toRot = to;
    startTween(object, std::move(r));
}

void Tween::scale(SceneObject& object, const glm::vec3& to, double seconds, Ease ease) {
    Running r{
        .object = {}, .path = {}, .property = Property::Scale, .ease = ease, .duration = seconds};
    r.fromVec = object.localScale();
    r.toVec = to;
    startTween(object, std::move(r));
}

void Tween::kill(SceneObject& object) {
    if (TweenSystem* s = system()) s->kill(object);
}

bool Tween::running(const SceneObject& object) {
    TweenSystem* s = system();
    return s && s->running(object);
}

size_t Tween::count() {
    TweenSystem* s = system();
    return s ? s->count() : 0;
}

}  // namespace busline
