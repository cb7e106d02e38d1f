#pragma once
// The keyboard and gamepad shortcuts of the gameplay HUD: each one presses the
// on-screen button a player would, so a shortcut does exactly what the button
// does and nothing while the button is hidden.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class AudioSource;

class HudShortcuts : public Component {
public:
    static void reflect(TypeBuilder<HudShortcuts>& type);

    Ref<SceneObject> engineButton;
    Ref<SceneObject> doorOpenButton;
    Ref<SceneObject> doorCloseButton;
    Ref<SceneObject> pauseButton;
    Ref<SceneObject> resumeButton;
    Ref<AudioSource> horn;

protected:
    void update() override;

private:
    bool resumeShown() const;
};

}  // namespace busline
