#pragma once
// The game in a window: SDL2, OpenGL 4.1 core, the renderer, the UI drawer,
// sound, keyboard, mouse, touch and gamepad, the developer overlay (F1) and
// screenshots (F12). Full screen with F11 or Alt+Enter.
#include <string>

namespace busline {

struct WindowOptions {
    double seconds = -1;  // < 0: until the player quits
    std::string dataDir;
    int width = 1280, height = 720;
};

int runWindow(const WindowOptions& options);

}  // namespace busline
