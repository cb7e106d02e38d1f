#include "gameplay/GameSettings.h"

#include <algorithm>
#include <array>

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/device/Device.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/Widgets.h"

namespace busline {

namespace {
constexpr std::array<const char*, 6> kLevelNames{"Fastest", "Fast",      "Good",
                                                 "Better",  "Beautiful", "Fantastic"};
}

void GameSettings::start() {
    showLevel();
}

void GameSettings::SetQuality(int level) {
    const int clamped = std::clamp(level, 0, int(kLevelNames.size()) - 1);
    if (clamped != level)
        Log::warning("GameSettings: quality " + std::to_string(level) + " is out of range");
    QualitySettings::setLevel(clamped);
    showLevel();
}

void GameSettings::ToggleFullscreen() {
    Application::ToggleFullscreen();
}

void GameSettings::showLevel() {
    if (Text* label = qualityLabel.get())
        label->text = std::string("Quality: ") +
                      kLevelNames[size_t(std::clamp(QualitySettings::level(), 0, 5))];
}

BUSLINE_REGISTER(GameSettings) {
    type.field(BUSLINE_MEMBER(qualityLabel))
        .op(BUSLINE_MEMBER(SetQuality))
        .op(BUSLINE_MEMBER(ToggleFullscreen));
}

}  // namespace busline
