#pragma once
// The audio model: sources with a clip, a volume, play and loop, and the global
// listener volume. The window's sound system mixes them; headless they count
// plays.
#include <string>

#include "platform/Component.h"

namespace busline {

class AudioSource : public Component {
public:
    std::string clip;   // the name of one of our own synthesised sounds
    float volume = 1.f;
    float pitch = 1.f;
    bool loop = false;
    bool playOnAwake = false;
    int plays = 0;      // times played

    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }

protected:
    void awake() override;

private:
    bool playing_ = false;
};

struct AudioListener {
    static float volume();
    static void setVolume(float v);
};

}  // namespace busline
