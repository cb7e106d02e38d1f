#pragma once
// Sounds by name, as an AudioSource names them: each a synthesiser the game
// adds, played by the window's sound mixer. No sound comes from a file, so a
// clip is the code that makes it, one sample at a time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace busline {

struct SoundClip {
    // One sample at `t` seconds into the clip. `vehicleKmh` is the speed of
    // the scene's vehicle (an engine's note follows it); `noise` and `state`
    // belong to the playing voice, kept from one sample to the next.
    using Synth = float (*)(double t, float vehicleKmh, uint32_t& noise, float* state);
    static constexpr int kStateFloats = 4;

    Synth synth = nullptr;
    double seconds = 0;  // 0: loops forever
};

class ClipLibrary {
public:
    // The game's library; clips register into it while the program starts.
    static ClipLibrary& instance();

    // Adds a clip under `name`. A name already taken keeps its first clip and
    // the call returns false.
    bool add(const std::string& name, SoundClip clip);
    bool known(const std::string& name) const { return clips_.count(name) != 0; }
    // Unknown names give a soft quarter-second beep, so a misspelt clip is
    // heard rather than silently lost.
    const SoundClip& clip(const std::string& name) const;
    std::vector<std::string> names() const;

    // The clip a running vehicle engine is heard with when the scene gives it
    // no source of its own; none when empty.
    void setEngineClip(const std::string& name) { engineClip_ = name; }
    const std::string& engineClip() const { return engineClip_; }

private:
    std::map<std::string, SoundClip> clips_;
    std::string engineClip_;
};

// Registers clips while the program starts:
//   BUSLINE_CLIPS(Street) { library.add("horn", {horn, 0.7}); }
#define BUSLINE_CLIPS(ID)                                               \
    static void busline_clips_##ID(::busline::ClipLibrary& library);    \
    [[maybe_unused]] static const bool busline_clips_added_##ID =       \
        (busline_clips_##ID(::busline::ClipLibrary::instance()), true); \
    static void busline_clips_##ID([[maybe_unused]] ::busline::ClipLibrary& library)

}  // namespace busline
