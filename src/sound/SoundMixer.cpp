#include "sound/SoundMixer.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "platform/Engine.h"
#include "platform/audio/Audio.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

namespace {
constexpr double kTau = 6.283185307179586;

float white(uint32_t& s) {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return float(s & 0xffffff) / float(0x800000) - 1.f;
}
float onePole(float& z, float x, float a) {
    return z += a * (x - z);
}
float env(double t, double attack, double length) {
    if (t < attack) return float(t / attack);
    return float(std::max(0.0, 1.0 - (t - attack) / std::max(1e-3, length - attack)));
}
float note(int semitone) {
    return 261.63f * std::pow(2.f, float(semitone) / 12.f);
}

// The calm music loop: C, Am, F, G, two bars each at 84 bpm, soft pads and a
// bell arpeggio.
float music(double t) {
    static const int chords[4][3] = {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}};
    const double beat = 60.0 / 84.0;
    const double loop = beat * 4 * 2 * 4;
    t = std::fmod(t, loop);
    const int chord = int(t / (beat * 8)) % 4;
    float s = 0;
    for (int k = 0; k < 3; ++k) {
        const float f = note(chords[chord][k] - 12);
        s += 0.06f * float(std::sin(kTau * f * t) + 0.3 * std::sin(kTau * f * 2 * t));
    }
    const double step = beat / 2;
    const int i = int(t / step);
    const double local = t - i * step;
    const float f = note(chords[chord][i % 3] + (i % 4 == 3 ? 12 : 0));
    s += 0.09f * float(std::sin(kTau * f * local)) * float(std::exp(-local * 5.0));
    return s;
}
}  // namespace

double SoundMixer::lengthOf(const std::string& clip) {
    if (clip == "door") return 1.2;
    if (clip == "horn") return 0.7;
    if (clip == "click") return 0.06;
    if (clip == "engine" || clip == "rain" || clip == "music") return 0;
    return 0.25;
}

float SoundMixer::synth(const std::string& clip, double t, float speed, uint32_t& noise, float* z) {
    if (clip == "engine") {
        // Idle at 32 Hz rising with road speed; a rough firing pulse plus rumble.
        const double f = 32.0 + std::abs(speed) * 1.1;
        const double ph = std::fmod(t * f, 1.0);
        const float pulse = float(std::exp(-ph * 6.0)) * 0.9f - 0.15f;
        const float rumble = onePole(z[0], white(noise), 0.02f) * 2.5f;
        return onePole(z[1], pulse * 0.5f + rumble * 0.4f, 0.25f) * 0.7f;
    }
    if (clip == "door") {
        const float hiss = onePole(z[0], white(noise), 0.35f) - onePole(z[1], white(noise), 0.02f);
        float s = hiss * 0.45f * env(t, 0.03, 0.9);
        if (t > 0.95)
            s += float(std::sin(kTau * 70 * t)) * 0.5f * float(std::exp(-(t - 0.95) * 25));
        return s;
    }
    if (clip == "horn") {
        const double a = std::sin(kTau * 311 * t), b = std::sin(kTau * 392 * t);
        const float sq = float(std::tanh(3 * a) + std::tanh(3 * b)) * 0.22f;
        return onePole(z[0], sq, 0.3f) * env(t, 0.02, 0.7);
    }
    if (clip == "rain") {
        const float hush = onePole(z[0], white(noise), 0.25f) * 0.35f;
        const float drop = (noise & 0x3ff) == 7 ? 0.6f : 0.f;
        return hush + onePole(z[1], drop, 0.5f);
    }
    if (clip == "music") return music(t);
    if (clip == "click") return float(std::sin(kTau * 1800 * t)) * float(std::exp(-t * 80)) * 0.5f;
    return float(std::sin(kTau * 440 * t)) * 0.2f * env(t, 0.01, 0.25);
}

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
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) return false;
    SDL_PauseAudioDevice(device_, 0);
    for (const char* clip : {"door", "horn", "click"})
        AudioSystem::setClipLength(clip, lengthOf(clip));
    return true;
}

void SoundMixer::refreshVoices() {
    for (auto& [k, v] : voices_) v.alive = false;
    speed_ = 0;
    bool engineOn = false;
    if (Engine::exists())
        if (auto* car = Engine::current().scene().findComponent<VehicleController>()) {
            speed_ = car->speed();
            engineOn = car->engineRunning();
        }
    bool engineSource = false;
    for (AudioSource* s : AudioSystem::activeSources()) {
        Voice& v = voices_[s];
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
        engineSource = engineSource || s->clip == "engine";
    }
    // A running engine is heard even when the scene gives it no source.
    static const int kImplicitEngine = 0;
    if (engineOn && !engineSource) {
        Voice& v = voices_[&kImplicitEngine];
        v.clip = "engine";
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
        const double len = lengthOf(v.clip);
        for (int i = 0; i < frames; ++i) {
            if (len > 0 && v.t >= len) {
                if (!v.loop) break;
                v.t = 0;
            }
            out[i] += synth(v.clip, v.t, speed_, v.noise, v.state) * v.volume;
            v.t += dt * v.pitch;
        }
    }
    for (int i = 0; i < frames; ++i) out[i] = std::tanh(out[i]);
}

void SoundMixer::update() {
    refreshVoices();
    if (!device_) return;
    // Keep about 60 ms queued: enough to ride out a slow frame, short enough
    // that a horn press is heard at once.
    const int queued = int(SDL_GetQueuedAudioSize(device_) / sizeof(float));
    const int want = kRate * 60 / 1000 - queued;
    if (want <= 0) return;
    buffer_.resize(size_t(want));
    mix(buffer_.data(), want);
    SDL_QueueAudio(device_, buffer_.data(), Uint32(buffer_.size() * sizeof(float)));
}

}  // namespace busline
