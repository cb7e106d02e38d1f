#pragma once
// The settings panel's picture and window buttons: quality level and
// fullscreen. (Volumes are the AudioController's sliders; the control scheme
// buttons call GameManager's own handlers.)
#include "platform/Component.h"

namespace busline {

class Text;

class GameSettings : public Component {
public:
    static void reflect(TypeBuilder<GameSettings>& type);

    Ref<Text> qualityLabel;  // optional: shows the level's name

    void SetQuality(int level);
    void ToggleFullscreen();

protected:
    void start() override;

private:
    void showLevel();
};

}  // namespace busline
