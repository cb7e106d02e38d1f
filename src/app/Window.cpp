/*
 * Runs the game in an SDL window: it opens the window, OpenGL context, ImGui and sound, then
 * repeats frames until something asks to stop. Within a frame, queued events become UI, key and
 * pointer calls, the devices are merged into one DriveInput, the engine steps and draws through
 * the view installed in RenderSystem, and present puts the picture and overlay on screen. open
 * must succeed before frame is called. The size in drawable pixels is shared by drawing and
 * pointer mapping, and one-frame presses are cleared only after the engine has run.
 */
#include "app/Window.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/ads/AdFacade.h"
#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/input/KeyBindings.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/ControlMode.h"
#include "render/DevOverlay.h"
#include "render/GameView.h"
#include "render/Gl.h"
#include "render/RenderSystem.h"
#include "render/ShaderSources.h"
#include "render/UiDrawer.h"
#include "sound/SoundMixer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace busline {

namespace fs = std::filesystem;

namespace {

constexpr int kMousePointer = 0;

// The pictures folder when the desktop names one (or ~/Pictures exists), else
// a "screenshots" folder in the game's data folder: never wherever the game
// happened to be started from.
std::string screenshotDir(const std::string& dataDir) {
    std::error_code ec;
    if (const char* x = std::getenv("XDG_PICTURES_DIR"); x && *x && fs::is_directory(x, ec))
        return x;
    if (const char* h = std::getenv("HOME"); h && *h) {
        const fs::path p = fs::path(h) / "Pictures";
        if (fs::is_directory(p, ec)) return p.string();
    }
    const fs::path dir =
        fs::path(dataDir.empty() ? SettingsStore::defaultDirectory() : dataDir) / "screenshots";
    // A failure here is not reported; it shows when writing the PNG into the folder fails.
    fs::create_directories(dir, ec);
    return dir.string();
}

std::string screenshotPath(const std::string& dataDir) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    return (fs::path(screenshotDir(dataDir)) / ("busline-" + std::string(stamp) + ".png")).string();
}

}  // namespace

// Holds the window's state. Raw SDL and ImGui handles start null and are filled in by open in
// order, so the destructor can tell how far a failed open got.
struct GameWindow::Impl {
    explicit Impl(const WindowOptions& o) : options_(o) {}
    ~Impl();

    bool open();
    void frame(Engine& engine, double dt);
    void handle(const SDL_Event& e);
    // Takes drawable pixels, not window points. UiCanvas keeps the screen size in shared state, so
    // this window's size is set before each conversion.
    glm::vec2 toCanvas(float px, float py) const {
        UiCanvas::setScreen(width_, height_);
        return UiCanvas::fromPixels({px, py});
    }
    void pointerDown(int id, glm::vec2 p);
    void pointerUp(int id, glm::vec2 p);
    void pointerMove(int id, glm::vec2 p);
    // A finger's pointer id (the mouse is -1).
    int fingerPointer(SDL_FingerID finger);
    void readDevices();
    void toggleFullscreen();
    void present();

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    std::unique_ptr<GameView> view_;
    SoundMixer sound_;
    DevOverlay overlay_;
    SDL_GameController* pad_ = nullptr;
    int width_ = 0, height_ = 0;
    bool quit_ = false, mouseDown_ = false;
    std::string screenshotTo_;  // where the next frame is written, when asked
    // Negative until the first mouse event, which frame reports to the UI as no pointer.
    glm::vec2 mouse_{-1.f};
    std::map<SDL_FingerID, int> fingers_;
    double frameMs_ = 16.7;  // the last whole frame, waits included
    FramePhases phases_;
    int framesSeen_ = 0;
    float tilt_ = 0.f;
};

// Goes backwards through open. The output is unset before the view dies so that nothing draws into
// it, and the view and the ImGui backend release GL objects while the context still exists.
// SDL_Quit comes last because it closes what the other calls need.
GameWindow::Impl::~Impl() {
    RenderSystem::setOutput(nullptr);
    view_.reset();
    if (imgui_) {
        ImGui::SetCurrentContext(imgui_);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(imgui_);
    }
    if (pad_) SDL_GameControllerClose(pad_);
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

namespace {
// The GL driver, a software rasteriser here, frees and allocates images and
// compiler memory of a megabyte and more all through play. Left to itself the
// allocator raises the size it maps such blocks from to the largest it has
// seen freed, after which they come from the heap and its holes are kept.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
    // Setting the threshold by hand also turns off glibc's automatic raising of it. Blocks from
    // 128 KiB, or 131,072 bytes, are then normally mapped on their own and go back to the system
    // when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
}  // namespace

bool GameWindow::Impl::open() {
    keepLargeBlocksMapped();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        Log::error(std::string("window: ") + SDL_GetError());
        return false;
    }
    // SDL reads these attributes when it makes the window and context, so they must be set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, gl::kMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gl::kMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gl::kEs ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Multisampling is the renderer's own; a multisampled window (a WebGL
    // canvas's default) would refuse the copy of its picture.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    // The scene is drawn straight into the window's back buffer, with its depth
    // buffer; without one the renderer draws into its own and the picture is copied.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow("Busline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options_.width, options_.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        Log::error(std::string("window: ") + SDL_GetError());
        return false;
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
        Log::error("window: no " + std::string(gl::kEs ? "OpenGL ES " : "OpenGL ") +
                   std::to_string(gl::kMajor) + "." + std::to_string(gl::kMinor) +
                   " context: " + SDL_GetError());
        return false;
    }
    // Late frames are shown at once rather than held for the next refresh,
    // which would halve the frame rate of a game that just misses it.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    if (options_.drawableSize) options_.drawableSize(width_, height_);

    IMGUI_CHECKVERSION();
    // Current even where another view made one before: this one is the window's.
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    // Keeps ImGui from writing its imgui.ini into the working directory.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    ImGui_ImplOpenGL3_Init(shaderVersionLine().c_str());
    view_ = std::make_unique<GameView>();
    // Only a request, made before init; present asks drawsIntoWindow whether a copy is still
    // needed.
    view_->renderer().setDrawIntoWindow(true);
    if (!view_->init(width_, height_)) {
        Log::error("window: " + view_->error());
        return false;
    }
    RenderSystem::setOutput(view_.get());
    if (!sound_.open()) Log::warning("sound: no audio device; playing silent");
    for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i)
        if (SDL_IsGameController(i)) pad_ = SDL_GameControllerOpen(i);
    // Text events stay on for the whole session; the handler drops them while no field has focus.
    SDL_StartTextInput();
    // A player's click on a link opens it (headless runs and scripts only
    // record addresses).
    Application::setRecordOnly(false);
    return true;
}

void GameWindow::Impl::toggleFullscreen() {
    // The desktop flag includes the plain fullscreen bit, so a non-zero result covers either mode.
    // The new size arrives later as a SIZE_CHANGED event.
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

int GameWindow::Impl::fingerPointer(SDL_FingerID finger) {
    auto it = fingers_.find(finger);
    if (it != fingers_.end()) return it->second;
    // Fingers count from 1, since 0 is the mouse. A new finger gets one more than the highest in
    // use: with 1 and 2 down, lifting 1 and touching again gives 3, so no two live fingers share
    // an id.
    int id = 1;
    for (auto& [f, used] : fingers_) id = std::max(id, used + 1);
    return fingers_[finger] = id;
}

void GameWindow::Impl::pointerDown(int id, glm::vec2 p) {
    Scene& scene = Engine::current().scene();
    UiDrawer& ui = view_->ui();
    if (ui.adButtonAt(p)) {
        const auto state = AdDisplay::state();
        // Leaving a rewarded ad early is a skip; once its countdown is at 0, or for other ads, the
        // press closes it.
        if (state.fullScreen && state.fullScreen->rewarded && state.fullScreen->secondsLeft > 0)
            AdDisplay::pressSkip();
        else
            AdDisplay::pressClose();
        return;
    }
    if (AdDisplay::state().fullScreen) return;  // the creative covers the game
    InputField* before = UiInput::focusedField();
    UiInput::pointerDown(scene, p, id);
    // A newly focused field starts with its text selected so that typing replaces it; losing focus
    // clears the selection. Pressing the field that already has focus changes nothing.
    if (UiInput::focusedField() != before) ui.selectAll = UiInput::focusedField() != nullptr;
}

// Releases are passed on even under a full-screen ad, so a press begun before it appeared still
// ends.
void GameWindow::Impl::pointerUp(int id, glm::vec2 p) {
    UiInput::pointerUp(Engine::current().scene(), p, id);
}

void GameWindow::Impl::pointerMove(int id, glm::vec2 p) {
    UiInput::pointerMove(Engine::current().scene(), p, id);
}

void GameWindow::Impl::handle(const SDL_Event& e) {
    ImGuiIO& io = ImGui::GetIO();
    if (overlay_.visible) ImGui_ImplSDL2_ProcessEvent(&e);
    // The capture flags date from ImGui's last frame and count only while the overlay is visible;
    // otherwise a hidden overlay could keep swallowing input.
    const bool overlayMouse = overlay_.visible && io.WantCaptureMouse;
    const bool overlayKeys = overlay_.visible && io.WantCaptureKeyboard;
    Scene& scene = Engine::current().scene();
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SDL_GL_GetDrawableSize(window_, &width_, &height_);
            // A player who switches away should not come back to a crashed bus.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // The press lasts until clearPressed at the end of the frame. Held keys are let go
                // here because their key-up events go to another window.
                Input::setPressed(Input::FocusLost, true);
                KeyBindings::releaseAll();
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode k = e.key.keysym.sym;
            const bool alt = e.key.keysym.mod & KMOD_ALT;
            if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
                // Repeats are swallowed without toggling, or holding the key would flip the mode
                // over and over. The break keeps Enter from the game.
                if (!e.key.repeat) toggleFullscreen();
                break;
            }
            if (k == SDLK_F1 && !e.key.repeat) overlay_.visible = !overlay_.visible;
            if (k == SDLK_F12 && !e.key.repeat) screenshotTo_ = screenshotPath(options_.dataDir);
            if (overlayKeys) break;
            if (UiInput::focusedField() && !e.key.repeat) {
                if (k == SDLK_BACKSPACE) {
                    if (view_->ui().selectAll)
                        UiInput::focusedField()->setTextAsTyped(""), view_->ui().selectAll = false;
                    else
                        UiInput::backspace(scene);
                    break;
                }
                if (k == SDLK_a && (e.key.keysym.mod & KMOD_CTRL)) {
                    view_->ui().selectAll = true;
                    break;
                }
            } else if (UiInput::focusedField() && k == SDLK_BACKSPACE) {
                UiInput::backspace(scene);
                break;
            }
            if (e.key.repeat) break;
            UiInput::key(scene, SDL_GetKeyName(k));
            break;
        }
        case SDL_KEYUP:
            // Not gated by the overlay or a focused field: a key pressed before either took over
            // must still be released.
            KeyBindings::keyUp(SDL_GetKeyName(e.key.keysym.sym));
            break;
        case SDL_TEXTINPUT:
            if (!overlayKeys && UiInput::focusedField()) {
                if (view_->ui().selectAll)
                    UiInput::focusedField()->setTextAsTyped(""), view_->ui().selectAll = false;
                UiInput::textInput(scene, e.text.text);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Synthetic mouse events made from touches are ignored here, since the finger events
            // already cover them; otherwise one tap would press twice.
            if (e.button.button == SDL_BUTTON_LEFT && !overlayMouse &&
                e.button.which != SDL_TOUCH_MOUSEID) {
                mouseDown_ = true;
                // SDL reports the mouse in window points, so it is scaled to drawable pixels. In a
                // window 1280 points wide with 2560 pixels, x = 100 becomes 200. The floor of 1
                // avoids dividing by zero.
                mouse_ = toCanvas(float(e.button.x) * width_ /
                                      std::max(1,
                                               [&] {
                                                   int w, h;
                                                   SDL_GetWindowSize(window_, &w, &h);
                                                   return w;
                                               }()),
                                  float(e.button.y) * height_ / std::max(1, [&] {
                                      int w, h;
                                      SDL_GetWindowSize(window_, &w, &h);
                                      return h;
                                  }()));
                pointerDown(kMousePointer, mouse_);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID &&
                mouseDown_) {
                // mouseDown_ is set only for a press the game accepted, so one that began on the
                // overlay sends no release. The overlay does not block this release, so a drag
                // ending over it is finished.
                mouseDown_ = false;
                pointerUp(kMousePointer, mouse_);
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) {
                int w = 1, h = 1;
                SDL_GetWindowSize(window_, &w, &h);
                mouse_ = toCanvas(float(e.motion.x) * width_ / std::max(1, w),
                                  float(e.motion.y) * height_ / std::max(1, h));
                if (!overlayMouse) pointerMove(kMousePointer, mouse_);
            }
            break;
        case SDL_FINGERDOWN:
            // Finger positions are fractions of the window, so 0.5 across 1920 pixels is 960.
            pointerDown(fingerPointer(e.tfinger.fingerId),
                        toCanvas(e.tfinger.x * width_, e.tfinger.y * height_));
            break;
        case SDL_FINGERUP:
            pointerUp(fingerPointer(e.tfinger.fingerId),
                      toCanvas(e.tfinger.x * width_, e.tfinger.y * height_));
            fingers_.erase(e.tfinger.fingerId);
            break;
        case SDL_FINGERMOTION:
            pointerMove(fingerPointer(e.tfinger.fingerId),
                        toCanvas(e.tfinger.x * width_, e.tfinger.y * height_));
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // For this event, which is a device index, as SDL_GameControllerOpen expects. A second
            // controller is ignored while one is open.
            if (!pad_) pad_ = SDL_GameControllerOpen(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (const char* name = SDL_GameControllerGetStringForButton(
                    SDL_GameControllerButton(e.cbutton.button)))
                KeyBindings::padDown(name);
            break;
        case SDL_CONTROLLERBUTTONUP:
            if (const char* name = SDL_GameControllerGetStringForButton(
                    SDL_GameControllerButton(e.cbutton.button)))
                KeyBindings::padUp(name);
            break;
        default:
            break;
    }
}

void GameWindow::Impl::readDevices() {
    // While text is being typed, held keys count as nothing, or letters bound to driving would
    // move the bus. The gamepad and tilt still act.
    const bool typing = UiInput::focusedField() != nullptr ||
                        (overlay_.visible && ImGui::GetIO().WantCaptureKeyboard);
    DriveInput d = typing ? DriveInput{} : KeyBindings::held();
    if (pad_) {
        auto axis = [&](SDL_GameControllerAxis a) {
            // Readings run from -32768 to 32767. A value of 3900 gives 0.119 and is dropped; 4000
            // gives 0.122 and passes unscaled.
            const float v = float(SDL_GameControllerGetAxis(pad_, a)) / 32767.f;
            return std::abs(v) < 0.12f ? 0.f : v;  // dead zone
        };
        d.steer += axis(SDL_CONTROLLER_AXIS_LEFTX);
        // The left trigger pulls back: the bus brakes first and then reverses,
        // as the reverse key does.
        d.throttle +=
            axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) - axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    }
    if (VehicleSettings::controlMode() == ControlMode::Tilt) d.steer += tilt_;
    // Keys, gamepad and tilt are summed, so full key steering plus full stick would reach 2
    // without the clamp.
    d.throttle = std::clamp(d.throttle, -1.f, 1.f);
    d.steer = std::clamp(d.steer, -1.f, 1.f);
    d.brake = std::clamp(d.brake, 0.f, 1.f);
    Input::devices() = d;
}

void GameWindow::Impl::present() {
    using clock = std::chrono::steady_clock;
    SceneRenderer& r = view_->renderer();
    const auto started = clock::now();
    // A renderer drawing into the window's own back buffer leaves nothing to copy.
    if (!r.drawsIntoWindow()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.outputFramebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, width_, height_);
        if (r.width() != width_ || r.height() != height_) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBlitFramebuffer(0, 0, r.width(), r.height(), 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    const auto copied = clock::now();
    // Written before the overlay is drawn and before the swap, so the picture has the game alone
    // and the back buffer still holds it. The exchange clears the request, so one request gives
    // one file.
    if (!screenshotTo_.empty()) {
        const std::string path = std::exchange(screenshotTo_, {});
        const std::string err = view_->writePng(path);
        if (err.empty()) {
            Log::info("Screenshot written: " + path);
            view_->ui().notify("Screenshot saved to " + path);
        } else {
            Log::error("screenshot: " + err);
            view_->ui().notify("The screenshot could not be saved: " + err);
        }
    }
    if (overlay_.visible) {
        glViewport(0, 0, width_, height_);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        // The overlay shows this frame's update and drawing times, but copy, present and the
        // whole-frame time are from the previous frame, as they are not known yet.
        overlay_.build(Engine::current().scene(), r, frameMs_, phases_);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    } else {
        // No ImGui frame is open here, so a hidden overlay must not draw widgets in build.
        overlay_.build(Engine::current().scene(), r, frameMs_, phases_);
    }
    const auto overlaid = clock::now();
    SDL_GL_SwapWindow(window_);
    const auto swapped = clock::now();
    const auto ms = [](clock::time_point a, clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    phases_.copy = ms(started, copied);
    // Adds the screenshot and overlay time to the pass time that frame set just before.
    phases_.passes += ms(copied, overlaid);
    phases_.present = ms(overlaid, swapped);
}

void GameWindow::Impl::frame(Engine& engine, double dt) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    ImGui::SetCurrentContext(imgui_);
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (options_.drawableSize) options_.drawableSize(width_, height_);
    readDevices();
    view_->setSize(width_, height_);
    view_->ui().setPointer(mouse_, mouseDown_, mouse_.x >= 0);
    SDL_DisableScreenSaver();
    if (Application::screenSleep() == ScreenSleep::System) SDL_EnableScreenSaver();

    engine.frame(dt);
    if (Application::takeFullscreenToggle()) toggleFullscreen();
    sound_.update();
    const RenderStats& st = view_->renderer().stats();
    // When the engine drew nothing, the renderer's stats are left from an earlier frame and would
    // be counted twice, so the drawing phases become 0.
    const bool drew = view_->framesDrawn() != framesSeen_;
    framesSeen_ = view_->framesDrawn();
    phases_.build = drew ? st.buildMs : 0;
    phases_.passes = drew ? st.passesMs : 0;
    phases_.resolve = drew ? st.resolveMs : 0;
    const double drawMs = drew ? st.buildMs + st.passesMs + st.resolveMs : 0;
    // What is left after drawing: 12 ms elapsed with 7 ms of drawing gives 5 ms of update, which
    // also takes in events and sound. The floor keeps timer differences from giving a negative
    // figure.
    phases_.update = std::max(
        0.0, std::chrono::duration<double, std::milli>(clock::now() - started).count() - drawMs);
    present();
    // Only now, as events set presses before the engine ran; clearing earlier would lose them.
    Input::clearPressed();
    frameMs_ = std::chrono::duration<double, std::milli>(clock::now() - started).count();
}

GameWindow::GameWindow(const WindowOptions& options) : impl_(std::make_unique<Impl>(options)) {}
GameWindow::~GameWindow() = default;

bool GameWindow::open() {
    return impl_->open();
}

void GameWindow::makeCurrent() {
    SDL_GL_MakeCurrent(impl_->window_, impl_->gl_);
}

void GameWindow::release() {
    SDL_GL_MakeCurrent(impl_->window_, nullptr);
}

void GameWindow::frame(Engine& engine, double dt) {
    impl_->frame(engine, dt);
}

bool GameWindow::closed() const {
    return impl_->quit_;
}

void GameWindow::screenshotNextFrame(const std::string& path) {
    // A later request before the next frame, F12 included, replaces this one.
    impl_->screenshotTo_ = path;
}

const FramePhases& GameWindow::phases() const {
    return impl_->phases_;
}

GameView& GameWindow::view() {
    // The view exists only once open has reached it, so do not call this earlier.
    return *impl_->view_;
}

void GameWindow::setTilt(float steer) {
    // Kept until the next call, and added to the steering only in Tilt mode.
    impl_->tilt_ = std::clamp(steer, -1.f, 1.f);
}

int GameWindow::run() {
    if (!open()) return 1;
    EngineOptions opt;
    opt.headless = false;
    opt.dataDir = impl_->options_.dataDir;
    // Made after open, so the first scene loads with the view already set as output, and destroyed
    // when run returns, before the window and its context.
    Engine engine(opt);
    engine.loadNow(0);
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    const auto started = last;
    while (!closed() && !engine.quitRequested() && !Application::quitRequested()) {
        const auto now = clock::now();
        // A stalled frame (a breakpoint, a dragged window) must not fling the bus.
        const double dt = std::min(0.1, std::chrono::duration<double>(now - last).count());
        last = now;
        frame(engine, dt);

        // The game's target frame rate, on top of vsync.
        const int fps = Application::targetFrameRate();
        if (fps > 0) {
            // At 60 frames a second the budget is 16.67 ms; a frame that took 10 ms waits 6, since
            // the cast drops the fraction.
            const double budget = 1.0 / fps;
            const double spent = std::chrono::duration<double>(clock::now() - now).count();
            if (spent < budget) SDL_Delay(Uint32((budget - spent) * 1000.0));
        }
        impl_->frameMs_ = std::chrono::duration<double, std::milli>(clock::now() - now).count();
        // A negative seconds means no limit; 0 stops after one frame, since the test comes after
        // it.
        if (impl_->options_.seconds >= 0 &&
            std::chrono::duration<double>(clock::now() - started).count() >=
                impl_->options_.seconds)
            break;
    }
    return 0;
}

int runWindow(const WindowOptions& options) {
    GameWindow w(options);
    return w.run();
}

}  // namespace busline
