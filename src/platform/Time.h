#pragma once
// The game's clocks. deltaTime is the frame's duration times the time scale;
// the unscaled clock runs beside it. Headless runs use a fixed frame duration.
#include <cstdint>

namespace busline {

class Time {
public:
    static double deltaTime();          // scaled, seconds
    static double unscaledDeltaTime();  // seconds
    static double time();               // scaled seconds since the game started
    static double unscaledTime();
    static double timeScale();
    static void setTimeScale(double scale);
    static double fixedDeltaTime() { return 1.0 / 60.0; }
    static uint64_t frameCount();
};

}  // namespace busline
