#pragma once
// What the player sees: the scene renderer and the game UI drawer, drawing into
// one framebuffer. Needs a current OpenGL 4.1 core context.
#include <memory>
#include <string>

#include "render/SceneRenderer.h"

struct ImGuiContext;

namespace busline {

class Scene;
class UiDrawer;

class GameView {
public:
    GameView();
    ~GameView();
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    bool init(int width, int height);
    const std::string& error() const { return error_; }
    void setSize(int width, int height);

    // The scene and the UI, into renderer().outputFramebuffer().
    void drawFrame(Scene& scene);
    int framesDrawn() const { return frames_; }
    // GL errors met since they were last read ("" when none): on the desktop,
    // those of the last frame.
    const std::string& glErrors();

    SceneRenderer& renderer() { return *renderer_; }
    UiDrawer& ui() { return *ui_; }
    // The last frame as a PNG file; returns "" or the error.
    std::string writePng(const std::string& path) const;

private:
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<UiDrawer> ui_;
    std::string error_, glErrors_;
    int frames_ = 0;
    int unreadFrames_ = 0;  // frames drawn since GL's errors were read
    static constexpr int kFramesPerErrorRead = 60;
    bool ownsImGui_ = false;
    // The Dear ImGui context the UI draws with: its GL objects are the context's
    // this view was made in, so several views may live in one process.
    ImGuiContext* imgui_ = nullptr;
};

// Writes RGBA pixels (top row first) as PNG; returns "" or the error.
std::string writePngFile(const std::string& path, int width, int height, const unsigned char* rgba);

}  // namespace busline
