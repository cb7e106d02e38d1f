#pragma once
// The player's driving input as the window feeds it (keyboard, gamepad, mouse)
// and as scripts hold it (`drive`). Values are -1..1. Headless runs have none
// unless a script or the autopilot sets them.
#include <string>

namespace busline {

struct DriveInput {
    float throttle = 0.f;  // < 0 reverses
    float steer = 0.f;     // < 0 left
    float brake = 0.f;     // 0..1
};

struct Input {
    // Held by the window's devices, refreshed every frame.
    static DriveInput& devices();
    // Held by a script's `drive` line or the autopilot, until changed.
    static DriveInput& held();
    // Held by the on-screen controls (the steering wheel) while a pointer turns
    // them.
    static DriveInput& onScreen();
    // The sum of all three, clamped: what the vehicle drives with.
    static DriveInput combined();

    // Edge-triggered actions for this frame (engine toggle, door, horn, pause
    // toggle, and the window losing focus, which only ever pauses).
    enum Action { Engine, Door, Horn, Pause, FocusLost, ActionCount };
    static bool pressed(Action a);
    static void setPressed(Action a, bool down);
    static void clearPressed();  // the window calls this after each frame
};

}  // namespace busline
