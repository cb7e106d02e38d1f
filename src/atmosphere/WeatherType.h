#pragma once
// The four weather presets. Operations take the preset as a plain integer, so a
// value outside the four is possible and is handled where it arrives.
#include "platform/Registry.h"

namespace busline {

enum class WeatherType { Sunny = 0, Rainy = 1, Snowy = 2, Foggy = 3 };

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::WeatherType, "Sunny", "Rainy", "Snowy", "Foggy");
