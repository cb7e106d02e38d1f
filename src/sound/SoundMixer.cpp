/*
 * Synthesises the game's sound into one mono stream and feeds it to SDL's audio queue. Each update
 * first matches the voices to the active audio sources, then mixes just enough samples to top the
 * queue up. A voice keeps its clip position and synthesis state between updates, so sound
 * continues smoothly from one block to the next.
 */
#include "sound/SoundMixer.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "platform/Engine.h"
#include "platform/audio/Audio.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

SoundMixer::~SoundMixer() {
    if (device_) SDL_CloseAudioDevice(device_);
}

bool SoundMixer::open() {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    // No callback is set, so the device takes queued samples. The final 0 allows no format
    // changes: SDL converts if the hardware differs, and mix() can rely on mono floats at kRate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) return false;
    SDL_PauseAudioDevice(device_, 0);
    for (const std::string& name : clips_.names())
        if (const double seconds = clips_.clip(name).seconds; seconds > 0)
            AudioSystem::setClipLength(name, seconds);
    return true;
}

void SoundMixer::refreshVoices() {
    // Voices not marked alive again below are erased at the end.
    for (auto& [k, v] : voices_) v.alive = false;
    speed_ = 0;
    bool engineOn = false;
    if (Engine::exists())
        if (auto* car = Engine::current().scene().findComponent<VehicleController>()) {
            speed_ = car->speed();
            engineOn = car->engineRunning();
        }
    const std::string& engineClip = clips_.engineClip();
    bool engineSource = false;
    for (AudioSource* s : AudioSystem::activeSources()) {
        Voice& v = voices_[s];
        // A changed clip is picked up only with a new play count.
        if (v.plays != s->plays) {
            // A new Play() starts the clip over.
            v.t = 0;
            v.plays = s->plays;
            v.clip = s->clip;
        }
        v.volume = s->effectiveVolume();
        v.pitch = std::max(0.1f, s->pitch);
        v.loop = s->loop;
        v.alive = true;
        engineSource = engineSource || s->clip == engineClip;
    }
    // A running engine is heard even when the scene gives it no source.
    static const int kImplicitEngine = 0;
    if (engineOn && !engineSource && !engineClip.empty()) {
        // The static's address serves as a key that no source can share.
        Voice& v = voices_[&kImplicitEngine];
        v.clip = engineClip;
        v.volume = 0.35f * AudioListener::volume();
        v.loop = true;
        v.alive = true;
    }
    for (auto it = voices_.begin(); it != voices_.end();)
        it = it->second.alive ? std::next(it) : voices_.erase(it);
}

void SoundMixer::mix(float* out, int frames) {
    std::fill(out, out + frames, 0.f);
    const double dt = 1.0 / kRate;
    for (auto& [key, v] : voices_) {
        const SoundClip& clip = clips_.clip(v.clip);
        const double len = clip.seconds;
        for (int i = 0; i < frames; ++i) {
            // A finished one-shot stays silent until its source plays again; a length of 0 never
            // ends.
            if (len > 0 && v.t >= len) {
                if (!v.loop) break;
                v.t = 0;
            }
            out[i] += clip.synth(v.t, speed_, v.noise, v.state) * v.volume;
            v.t += dt * v.pitch;
        }
    }
    // Squashes loud sums into range without hard clipping: 2.0 becomes about 0.96.
    for (int i = 0; i < frames; ++i) out[i] = std::tanh(out[i]);
}

void SoundMixer::update() {
    refreshVoices();
    if (!device_) return;
    // Keep about 60 ms queued: enough to ride out a slow frame, short enough
    // that a horn press is heard at once.
    const int queued = int(SDL_GetQueuedAudioSize(device_) / sizeof(float));
    // At 48000 Hz the target would be 2880 samples, so 2000 queued leaves 880 to mix.
    const int want = kRate * 60 / 1000 - queued;
    if (want <= 0) return;
    buffer_.resize(size_t(want));
    mix(buffer_.data(), want);
    SDL_QueueAudio(device_, buffer_.data(), Uint32(buffer_.size() * sizeof(float)));
}

}  // namespace busline
