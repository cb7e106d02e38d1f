/*
 * Draws one frame as two layers, the scene first and then the UI, into the renderer's framebuffer.
 * init has to succeed before drawFrame, because it settles which Dear ImGui context the UI uses.
 * That context is swapped in for the UI's drawing and the caller's is put back afterwards. GL
 * errors raised by a frame stay in GL until glErrors fetches them as text, and a frame counter
 * decides when that happens.
 */
#include "render/GameView.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <chrono>
#include <vector>

#include "platform/Engine.h"
#include "platform/FileWrite.h"
#include "platform/Log.h"
#include "render/GlUtil.h"
#include "render/ShaderSources.h"
#include "render/UiDrawer.h"

namespace busline {

GameView::GameView()
    : renderer_(std::make_unique<SceneRenderer>()), ui_(std::make_unique<UiDrawer>()) {}

GameView::~GameView() {
    // The UI drawer is destroyed with this view's ImGui context current, and before the backend
    // and the context it draws with are taken down.
    ImGuiContext* was = ImGui::GetCurrentContext();
    if (imgui_) ImGui::SetCurrentContext(imgui_);
    ui_.reset();
    renderer_.reset();
    if (ownsImGui_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(imgui_);
        // The context just destroyed must not be made current again, so the caller is left with
        // none.
        if (was == imgui_) was = nullptr;
    }
    ImGui::SetCurrentContext(was);
}

bool GameView::init(int width, int height) {
    renderer_->setSize(width, height);
    if (!renderer_->init()) {
        error_ = renderer_->error();
        return false;
    }
    // A context that is already current is shared and stays its owner's: the backend is started
    // here, and shut down in the destructor, only for a context made here.
    if (!ImGui::GetCurrentContext()) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ownsImGui_ = true;
        if (!ImGui_ImplOpenGL3_Init(shaderVersionLine().c_str())) {
            error_ = "the ImGui renderer could not start";
            return false;
        }
    }
    imgui_ = ImGui::GetCurrentContext();
    if (!ui_->init()) {
        error_ = ui_->error();
        return false;
    }
    // Reading the errors here keeps those of the set-up from being reported against the first
    // frame.
    const std::string errs = takeGlErrors();
    if (!errs.empty()) {
        error_ = "view set-up: " + errs;
        return false;
    }
    return true;
}

void GameView::setSize(int width, int height) {
    renderer_->setSize(width, height);
}

void GameView::drawFrame(Scene& scene) {
    const double time = Engine::exists() ? Engine::current().time() : 0.0;
    renderer_->render(scene, time);
    const auto uiStarted = std::chrono::steady_clock::now();
    ImGuiContext* was = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    ui_->draw(scene, *renderer_);
    ImGui::SetCurrentContext(was);
    renderer_->countUiTime(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - uiStarted)
            .count());
    ++frames_;
    // GL keeps an error until it is read: where reading waits for the GPU,
    // errors are read every so many frames, which still reports each one.
    ++unreadFrames_;
    // With kReadBackWaits false this holds on every frame. Otherwise frames 1 to 59 skip it, the
    // 60th reads, and glErrors sets the count back to 0.
    if (!gl::kReadBackWaits || unreadFrames_ >= kFramesPerErrorRead) {
        glErrors();
        if (!glErrors_.empty()) Log::error("render: " + glErrors_);
    }
}

const std::string& GameView::glErrors() {
    // Reading empties GL's error state, so the text is kept: a second call before the next frame
    // returns the same string instead of an empty one.
    if (unreadFrames_ > 0) {
        glErrors_ = takeGlErrors();
        unreadFrames_ = 0;
    }
    return glErrors_;
}

std::string GameView::writePng(const std::string& path) const {
    const std::vector<uint8_t> px = renderer_->readPixels();
    return writePngFile(path, renderer_->width(), renderer_->height(), px.data());
}

std::string writePngFile(const std::string& path, int width, int height,
                         const unsigned char* rgba) {
    // Screenshots are opaque: the UI's blending leaves partial alpha behind.
    std::vector<unsigned char> copy(rgba, rgba + size_t(width) * size_t(height) * 4);
    // Alpha is the fourth byte of each pixel: a 2 by 1 image has 8 bytes, and bytes 3 and 7 are
    // set.
    for (size_t i = 3; i < copy.size(); i += 4) copy[i] = 255;
    std::vector<unsigned char> png;
    // The encoder hands over its output through a callback, so each piece is added to the end of
    // `png`. Encoding in memory means a failure there returns before the file is touched.
    const auto append = [](void* out, void* bytes, int n) {
        auto* v = static_cast<std::vector<unsigned char>*>(out);
        v->insert(v->end(), static_cast<unsigned char*>(bytes),
                  static_cast<unsigned char*>(bytes) + n);
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, copy.data(), width * 4))
        return "cannot encode " + path;
    if (const std::string why = writeWholeFile(path, png.data(), png.size()); !why.empty())
        return "cannot write " + path + ": " + why;
    return {};
}

}  // namespace busline
