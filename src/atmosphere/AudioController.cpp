#include "atmosphere/AudioController.h"

#include "platform/Registry.h"
#include "platform/audio/Audio.h"
#include "platform/ui/Widgets.h"

namespace busline {

namespace {
void setVolumes(const std::vector<Ref<AudioSource>>& sources, float volume) {
    for (auto& source : sources)
        if (AudioSource* s = source.get()) s->volume = volume;
}

// The slider starts where the group's first source stands. Set directly, not
// through slide(), so the starting value reaches no listener.
void startSliderAt(Slider* slider, const std::vector<Ref<AudioSource>>& sources) {
    if (!slider || sources.empty()) return;
    if (AudioSource* first = sources.front().get()) slider->value = first->volume;
}
}  // namespace

void AudioController::start() {
    startSliderAt(musicSlider.get(), musicSources);
    startSliderAt(soundEffectsSlider.get(), soundEffectSources);
    // The slider's value-changed event passes its value to these operations.
    if (Slider* s = musicSlider.get())
        s->onValueChanged.push_back(
            Binding{Ref<SceneObject>(&gameObject()), "AudioController.SetMusicVolume", {}, true});
    if (Slider* s = soundEffectsSlider.get())
        s->onValueChanged.push_back(Binding{
            Ref<SceneObject>(&gameObject()), "AudioController.SetSoundEffectsVolume", {}, true});
}

void AudioController::SetMusicVolume(float volume) {
    setVolumes(musicSources, volume);
}

void AudioController::SetSoundEffectsVolume(float volume) {
    setVolumes(soundEffectSources, volume);
}

BUSLINE_REGISTER(AudioController) {
    type.field(BUSLINE_MEMBER(musicSources))
        .field(BUSLINE_MEMBER(soundEffectSources))
        .field(BUSLINE_MEMBER(musicSlider))
        .field(BUSLINE_MEMBER(soundEffectsSlider))
        .op(BUSLINE_MEMBER(SetMusicVolume))
        .op(BUSLINE_MEMBER(SetSoundEffectsVolume));
}

}  // namespace busline
