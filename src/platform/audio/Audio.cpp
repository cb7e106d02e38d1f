/*
 * Models audio playback without producing sound: each source keeps a playing flag and a position,
 * and a per-frame clock moves the positions on. Play() and Stop() set that state, while
 * AudioSystem::advance() wraps or stops a source that reaches its clip's length. Clip lengths and
 * the listener volume are global to the process, not tied to an engine or scene.
 */
#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/ScenarioHooks.h"

namespace busline {

namespace {
float gListenerVolume = 1.f;
std::map<std::string, double>& clipLengths() {
    static std::map<std::string, double> lengths;
    return lengths;
}
}  // namespace

float AudioListener::volume() {
    return gListenerVolume;
}
void AudioListener::setVolume(float v) {
    // std::clamp would let NaN through, so anything not finite becomes silence; even positive
    // infinity gives 0 rather than 1.
    gListenerVolume = std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Log::warning("Can not play a disabled audio source: " + gameObject().path());
        return;
    }
    // Calling this on a source that already plays restarts it and counts as another play.
    ++plays;
    playing_ = true;
    position_ = 0;
}

void AudioSource::Stop() {
    playing_ = false;
    position_ = 0;
}

float AudioSource::effectiveVolume() const {
    // The volume field is public and can hold a value outside 0..1, so it is clamped on reading. A
    // volume of 3 with the listener at 0.5 gives 0.5.
    return std::clamp(volume, 0.f, 1.f) * AudioListener::volume();
}

void AudioSource::onEnable() {
    if (playOnAwake) Play();
}

void AudioSource::onDisable() {
    Stop();
}

std::vector<AudioSource*> AudioSystem::activeSources() {
    std::vector<AudioSource*> out;
    if (!Engine::exists()) return out;
    for (AudioSource* s : Engine::current().scene().componentsOfType<AudioSource>())
        if (s->isPlaying() && s->isActiveAndEnabled()) out.push_back(s);
    return out;
}

void AudioSystem::setClipLength(const std::string& clip, double seconds) {
    clipLengths()[clip] = seconds;
}

double AudioSystem::clipLength(const std::string& clip) {
    auto it = clipLengths().find(clip);
    return it == clipLengths().end() ? kDefaultClipSeconds : it->second;
}

// A negative pitch counts as 0, which holds the position instead of running backwards. The sources
// come as a separate list, so stopping one does not disturb the loop.
void AudioSystem::advance(double realSeconds) {
    for (AudioSource* s : activeSources()) {
        s->position_ += realSeconds * std::max(0.f, s->pitch);
        const double length = clipLength(s->clip);
        if (s->position_ < length) continue;
        // The remainder past the end is kept, so a loop stays in time: 2.2 s into a 2 s clip
        // continues at 0.2. The length check keeps fmod from dividing by zero, which would make
        // the position NaN.
        if (s->loop && length > 0)
            s->position_ = std::fmod(s->position_, length);
        else
            s->Stop();
    }
}

namespace {
// Audio plays in real time: a paused game still sounds its menus.
class AudioClock : public EngineSystem {
public:
    void afterUpdate() override {
        // A world run only to measure something is never heard.
        const Engine& engine = Engine::current();
        if (!engine.options().simulationOnly) AudioSystem::advance(engine.unscaledDeltaTime());
    }
};
BUSLINE_ENGINE_SYSTEM(AudioClock);
}  // namespace

BUSLINE_REGISTER(AudioSource) {
    type.field(BUSLINE_MEMBER(clip))
        .field(BUSLINE_MEMBER(volume))
        .field(BUSLINE_MEMBER(pitch))
        .field(BUSLINE_MEMBER(loop))
        .field(BUSLINE_MEMBER(playOnAwake))
        .readOnly(BUSLINE_MEMBER(plays))
        .getter(BUSLINE_MEMBER(isPlaying))
        .op(BUSLINE_MEMBER(Play))
        .op(BUSLINE_MEMBER(Stop));
}

}  // namespace busline

namespace busline {
namespace {
// Scripts read and set the listener volume as `audio.volume`.
[[maybe_unused]] const bool registeredGlobals = [] {
    ScenarioHooks::addGlobal(
        "audio.volume", [] { return Value(double(AudioListener::volume())); },
        [](const Value& v) -> std::string {
            float f = 0;
            // A value that does not convert returns its error here and leaves the volume as it
            // was.
            if (std::string err = FieldTraits<float>::from(v, f); !err.empty()) return err;
            AudioListener::setVolume(f);
            return {};
        });
    return true;
}();
}  // namespace
}  // namespace busline
