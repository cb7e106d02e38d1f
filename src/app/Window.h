#pragma once
// The game in a window: SDL2, OpenGL (4.1 core, or ES 3.0 in the browser), the
// renderer, the UI drawer, sound, keyboard, mouse, touch and gamepad, the
// developer overlay (F1) and screenshots (F12). Full screen with F11 or
// Alt+Enter.
#include <functional>
#include <memory>
#include <string>

#include "render/DevOverlay.h"

namespace busline {

class Engine;
class GameView;

struct WindowOptions {
    double seconds = -1;  // < 0: until the player quits
    std::string dataDir;
    int width = 1280, height = 720;
    // The size in pixels of what the window draws into, asked every frame;
    // unset: SDL's drawable size. A browser page sizes its canvas's drawing
    // buffer itself, to its pixel budget, and SDL does not know of it.
    std::function<void(int& width, int& height)> drawableSize;
};

int runWindow(const WindowOptions& options);

// The window itself, for whoever runs its frames: the game loop in
// runWindow(), and benchmarks that drive an engine of their own.
class GameWindow {
public:
    explicit GameWindow(const WindowOptions& options);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The window, its OpenGL context (made current), the view and the sound.
    bool open();
    // Makes its context current, or leaves it.
    void makeCurrent();
    void release();
    // One frame: the window's events, the engine's frame of `dt` seconds, the
    // picture shown. The engine draws through the render system.
    void frame(Engine& engine, double dt);
    // The player closed the window.
    bool closed() const;
    // Writes the next frame as it is presented (the game's UI on it, the
    // developer overlay not) to a PNG file, as F12 does.
    void screenshotNextFrame(const std::string& path);
    // Where the last frame's time went.
    const FramePhases& phases() const;
    GameView& view();
    // The device's tilt as a steering value (-1 left .. 1 right), used in the
    // tilt control scheme; the browser's page reports a phone's orientation.
    void setTilt(float steer);

    // Opens the window and plays until the player quits or the options' time is up.
    int run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace busline
