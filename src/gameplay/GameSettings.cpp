/*
 * Keeps the settings panel in step with values that live elsewhere. On each update the buttons are
 * compared with the current quality level, control mode, realism and clock rate, and no copy is
 * kept, so a change made by other code shows on the next update. The quality label works
 * differently: showLevel writes it at start and after SetQuality.
 */
#include "gameplay/GameSettings.h"

#include <algorithm>
#include <array>

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/device/Device.h"
#include "platform/graphics/Graphics.h"
#include "platform/SceneObject.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/ControlMode.h"
#include "traffic/DayClock.h"
#include "traffic/RuleBook.h"

namespace busline {

namespace {
// The position is the quality level, and the array's size sets the upper bound for both clamps
// below.
constexpr std::array<const char*, 6> kLevelNames{"Fastest", "Fast",      "Good",
                                                 "Better",  "Beautiful", "Fantastic"};
}

void GameSettings::start() {
    showLevel();
}

void GameSettings::update() {
    // Hidden, the panel's buttons and label wait for the frame it opens in:
    // this runs every frame of play.
    auto mark = [](const Ref<SceneObject>& o, bool on) {
        if (!o || !o->activeInHierarchy()) return;
        if (Button* b = o->getComponent<Button>()) b->selected = on;
    };
    // Buttons and levels pair up by position: with levels {0, 3, 5} and level 3 in force, button 1
    // is selected. A button without a matching entry is shown as not selected.
    for (size_t i = 0; i < qualityButtons.size(); ++i)
        mark(qualityButtons[i],
             i < qualityLevels.size() && qualityLevels[i] == QualitySettings::level());
    // Here the position itself is compared with the enum's number, so reordering the buttons or
    // the enum marks the wrong one.
    for (size_t i = 0; i < schemeButtons.size(); ++i)
        mark(schemeButtons[i], int(VehicleSettings::controlMode()) == int(i));
    // Without a rule book no realism button is selected.
    const RuleBook* rules = RuleBook::Instance.get();
    for (size_t i = 0; i < realismButtons.size(); ++i)
        mark(realismButtons[i], rules && int(rules->realism) == int(i));
    const DayClock* clock = DayClock::Instance.get();
    // The rates are compared as exact floats, so a clock running at a rate not in the list leaves
    // every visible clock button unselected.
    for (size_t i = 0; i < clockButtons.size(); ++i)
        mark(clockButtons[i],
             clock && i < clockSpeeds.size() && clockSpeeds[i] == clock->minutesPerSecond());
    if (Text* label = clockLabel.get(); label && clock && label->gameObject().activeInHierarchy())
        label->text = "Day clock: " + DayClock::dayLength(clock->minutesPerSecond()) +
                      (clock->minutesPerSecond() > 0.f ? " a day" : "");
}

std::string GameSettings::levelName(int level) {
    // Clamping keeps the index inside the array: -3 gives "Fastest" and 9 gives "Fantastic".
    return kLevelNames[size_t(std::clamp(level, 0, int(kLevelNames.size()) - 1))];
}

void GameSettings::SetQuality(int level) {
    // An out-of-range request is still applied at the nearest end: 7 logs a warning that names 7,
    // then sets level 5.
    const int clamped = std::clamp(level, 0, int(kLevelNames.size()) - 1);
    if (clamped != level)
        Log::warning("GameSettings: quality " + std::to_string(level) + " is out of range");
    QualitySettings::setLevel(clamped);
    // Must follow setLevel, because the label's text is read back from QualitySettings.
    showLevel();
}

void GameSettings::ToggleFullscreen() {
    Application::ToggleFullscreen();
}

void GameSettings::showLevel() {
    if (Text* label = qualityLabel.get())
        label->text = "Quality: " + levelName(QualitySettings::level());
}

BUSLINE_REGISTER(GameSettings) {
    type.field(BUSLINE_MEMBER(qualityLabel))
        .field(BUSLINE_MEMBER(qualityButtons))
        .field(BUSLINE_MEMBER(qualityLevels))
        .field(BUSLINE_MEMBER(schemeButtons))
        .field(BUSLINE_MEMBER(realismButtons))
        .field(BUSLINE_MEMBER(clockButtons))
        .field(BUSLINE_MEMBER(clockSpeeds))
        .field(BUSLINE_MEMBER(clockLabel))
        .op(BUSLINE_MEMBER(SetQuality))
        .op(BUSLINE_MEMBER(ToggleFullscreen));
}

}  // namespace busline
