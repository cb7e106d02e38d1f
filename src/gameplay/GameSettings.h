#pragma once
// The settings panel's picture and window buttons: quality level and
// fullscreen. (Volumes are the AudioController's sliders; the control scheme
// buttons call GameManager's own handlers.)
#include <string>
#include <vector>

#include "platform/Component.h"

namespace busline {

class Text;

class GameSettings : public Component {
public:
    static void reflect(TypeBuilder<GameSettings>& type);

    Ref<Text> qualityLabel;  // optional: shows the level's name
    // The quality buttons and the level each sets; the one of the level in
    // force shows as selected.
    std::vector<Ref<SceneObject>> qualityButtons;
    std::vector<int> qualityLevels;
    // The control-scheme buttons, in the scheme's order (buttons, steering
    // wheel, tilt); the active one shows as selected.
    std::vector<Ref<SceneObject>> schemeButtons;
    // The rule book's realism buttons (relaxed, normal, strict); the one in
    // force shows as selected.
    std::vector<Ref<SceneObject>> realismButtons;
    // The day clock's buttons and the rate each sets (game minutes a real
    // second); the one in force shows as selected, the label how long a day
    // lasts.
    std::vector<Ref<SceneObject>> clockButtons;
    std::vector<float> clockSpeeds;
    Ref<Text> clockLabel;

    // The name the label and the buttons give a level ("Beautiful").
    static std::string levelName(int level);
    void SetQuality(int level);
    void ToggleFullscreen();

protected:
    void start() override;
    void update() override;

private:
    void showLevel();
};

}  // namespace busline
