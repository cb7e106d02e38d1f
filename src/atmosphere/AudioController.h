#pragma once
// Ties the music slider to the music sources and the sound-effects slider to
// the sound-effect sources. Volumes are not saved: every scene starts from the
// volumes its sources were given in the scene.
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class AudioSource;
class Slider;

class AudioController : public Component {
public:
    static void reflect(TypeBuilder<AudioController>& type);

    std::vector<Ref<AudioSource>> musicSources;
    std::vector<Ref<AudioSource>> soundEffectSources;
    Ref<Slider> musicSlider;
    Ref<Slider> soundEffectsSlider;

    void SetMusicVolume(float volume);
    void SetSoundEffectsVolume(float volume);

protected:
    void start() override;
};

}  // namespace busline
