#pragma once
// The audio model: sources with a clip, a volume, play and loop, and the global
// listener volume. The window's sound system mixes what AudioSystem lists as
// playing; headless the same model runs and counts plays.
#include <string>
#include <vector>

#include "platform/Component.h"

namespace busline {

class AudioSource : public Component {
public:
    static void reflect(TypeBuilder<AudioSource>& type);

    std::string clip;  // a name in the clip library
    float volume = 1.f;
    float pitch = 1.f;
    bool loop = false;
    bool playOnAwake = false;
    int plays = 0;  // times played

    // Starts the clip from its beginning. A source that is disabled or on a
    // hidden object does not play (a log line says so).
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // Seconds into the clip (advanced in real time times the pitch).
    double playbackTime() const { return position_; }
    // What the mixer plays at: volume times the listener volume.
    float effectiveVolume() const;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class AudioSystem;
    bool playing_ = false;
    double position_ = 0;
};

struct AudioListener {
    static float volume();  // 0..1
    static void setVolume(float v);
};

class AudioSystem {
public:
    // Sources playing now in the current scene, in creation order.
    static std::vector<AudioSource*> activeSources();
    // Clip lengths in seconds, as the sound system synthesises them; a clip
    // without one plays for kDefaultClipSeconds.
    static void setClipLength(const std::string& clip, double seconds);
    static double clipLength(const std::string& clip);
    static constexpr double kDefaultClipSeconds = 1.0;
    // Advances playback; the engine calls it once a frame.
    static void advance(double realSeconds);
};

}  // namespace busline
