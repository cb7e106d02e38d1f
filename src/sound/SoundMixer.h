#pragma once
// The sound system of the window: mixes the playing AudioSources at their
// volumes under the listener volume into SDL's audio device, each clip made by
// its synthesiser in the clip library.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/ClipLibrary.h"

namespace busline {

class Scene;

class SoundMixer {
public:
    static constexpr int kRate = 48000;
    explicit SoundMixer(const ClipLibrary& clips = ClipLibrary::instance()) : clips_(clips) {}
    ~SoundMixer();
    // Opens the default audio device; false when there is none (the game
    // then runs silent).
    bool open();
    // Call once a frame: refreshes the voices and tops up the device queue.
    void update();
    // Renders `frames` mono samples of what is playing now (tests, benches).
    void mix(float* out, int frames);
    // Refreshes the voices from the scene without touching the device.
    void refreshVoices();
    size_t voiceCount() const { return voices_.size(); }

private:
    struct Voice {
        std::string clip;
        double t = 0;
        float volume = 0, pitch = 1;
        bool loop = false;
        int plays = -1;
        bool alive = true;
        uint32_t noise = 1;
        float state[SoundClip::kStateFloats] = {};
    };
    const ClipLibrary& clips_;
    std::unordered_map<const void*, Voice> voices_;
    float speed_ = 0;
    uint32_t device_ = 0;
    std::vector<float> buffer_;
};

}  // namespace busline
