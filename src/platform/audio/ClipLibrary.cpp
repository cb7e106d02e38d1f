/*
 * Maps names to synthesiser functions, with a built-in beep standing in for names that were never
 * added.
 */
#include "platform/audio/ClipLibrary.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"

namespace busline {

namespace {
// The level rises over 10 ms, then falls in a straight line to zero at 0.25 s; at 0.13 s it is 1 -
// 0.12 / 0.24 = 0.5.
float beep(double t, float, uint32_t&, float*) {
    constexpr double kTau = 6.283185307179586;
    constexpr double kAttack = 0.01, kLength = 0.25;
    const double env =
        t < kAttack ? t / kAttack : std::max(0.0, 1.0 - (t - kAttack) / (kLength - kAttack));
    return float(std::sin(kTau * 440 * t)) * 0.2f * float(env);
}
const SoundClip kBeep{beep, 0.25};
}  // namespace

ClipLibrary& ClipLibrary::instance() {
    // Built on first use, so clips can register from static initialisers in whatever order those
    // run.
    static ClipLibrary library;
    return library;
}

bool ClipLibrary::add(const std::string& name, SoundClip clip) {
    if (!clip.synth) return false;
    if (!clips_.emplace(name, clip).second) {
        Log::error("sound clip \"" + name + "\" is added twice; the first one stays");
        return false;
    }
    return true;
}

const SoundClip& ClipLibrary::clip(const std::string& name) const {
    auto it = clips_.find(name);
    return it != clips_.end() ? it->second : kBeep;
}

std::vector<std::string> ClipLibrary::names() const {
    std::vector<std::string> out;
    for (auto& [name, clip] : clips_) out.push_back(name);
    return out;
}

}  // namespace busline
