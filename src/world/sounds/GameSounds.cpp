// The game's sounds, all synthesised: the bus's engine (its note follows the
// road speed), the door's hiss and thump, the horn, rain, the music loop and
// the UI's click.
#include <algorithm>
#include <cmath>

#include "platform/audio/ClipLibrary.h"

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

// Idle at 32 Hz rising with road speed; a rough firing pulse plus rumble.
float engine(double t, float speed, uint32_t& noise, float* z) {
    const double f = 32.0 + std::abs(speed) * 1.1;
    const double ph = std::fmod(t * f, 1.0);
    const float pulse = float(std::exp(-ph * 6.0)) * 0.9f - 0.15f;
    const float rumble = onePole(z[0], white(noise), 0.02f) * 2.5f;
    return onePole(z[1], pulse * 0.5f + rumble * 0.4f, 0.25f) * 0.7f;
}

float door(double t, float, uint32_t& noise, float* z) {
    const float hiss = onePole(z[0], white(noise), 0.35f) - onePole(z[1], white(noise), 0.02f);
    float s = hiss * 0.45f * env(t, 0.03, 0.9);
    if (t > 0.95) s += float(std::sin(kTau * 70 * t)) * 0.5f * float(std::exp(-(t - 0.95) * 25));
    return s;
}

float horn(double t, float, uint32_t&, float* z) {
    const double a = std::sin(kTau * 311 * t), b = std::sin(kTau * 392 * t);
    const float sq = float(std::tanh(3 * a) + std::tanh(3 * b)) * 0.22f;
    return onePole(z[0], sq, 0.3f) * env(t, 0.02, 0.7);
}

float rain(double, float, uint32_t& noise, float* z) {
    const float hush = onePole(z[0], white(noise), 0.25f) * 0.35f;
    const float drop = (noise & 0x3ff) == 7 ? 0.6f : 0.f;
    return hush + onePole(z[1], drop, 0.5f);
}

// The calm music loop: C, Am, F, G, two bars each at 84 bpm, soft pads and a
// bell arpeggio.
float music(double t, float, uint32_t&, float*) {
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

float click(double t, float, uint32_t&, float*) {
    return float(std::sin(kTau * 1800 * t)) * float(std::exp(-t * 80)) * 0.5f;
}
}  // namespace

BUSLINE_CLIPS(GameSounds) {
    library.add("engine", {engine, 0});
    library.add("door", {door, 1.2});
    library.add("horn", {horn, 0.7});
    library.add("rain", {rain, 0});
    library.add("music", {music, 0});
    library.add("click", {click, 0.06});
    library.setEngineClip("engine");
}

}  // namespace busline
