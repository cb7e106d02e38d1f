// The game as the player sees it, for the benchmarks that draw it: an EGL
// context, a data folder of its own, the settings store, a headless engine and
// an offscreen view the render system draws into. The folder is removed and
// the globals are let go however the benchmark ends, early skips included.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/Engine.h"
#include "platform/SettingsStore.h"
#include "platform/device/Device.h"
#include "render/GameView.h"
#include "render/Gl.h"
#include "render/HeadlessContext.h"
#include "render/RenderSystem.h"

namespace busline {

class BenchGame {
public:
    // `tag` names the data folder, so parallel benchmarks never share one.
    explicit BenchGame(const std::string& tag)
        : dir_(std::filesystem::temp_directory_path() /
               ("busline-bench-" + tag + "-" + std::to_string(::getpid()))) {
        if (!context_.create()) {
            error_ = "no EGL device";
            return;
        }
        std::filesystem::create_directories(dir_);
        store_.emplace(dir_.string());
        SettingsStore::setCurrent(&*store_);
    }

    ~BenchGame() {
        RenderSystem::setOutput(nullptr);
        SettingsStore::setCurrent(nullptr);
        view_.reset();
        engine_.reset();
        store_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    // What the game reads as it starts goes into the store before this.
    // Returns false, with error() saying why, when the game cannot be drawn.
    bool start(int width = 1280, int height = 720) {
        if (!error_.empty()) return false;
        Application::setRecordOnly(true);
        EngineOptions opt;
        opt.headless = true;
        opt.dataDir = dir_.string();
        engine_.emplace(opt);
        view_.emplace();
        if (!view_->init(width, height)) {
            error_ = view_->error();
            return false;
        }
        return true;
    }

    const std::string& error() const { return error_; }
    SettingsStore& store() { return *store_; }
    Engine& engine() { return *engine_; }
    GameView& view() { return *view_; }

    // Waits for the frame's pixels, so a timing holds the whole frame.
    void finishFrame() {
        unsigned char px[4];
        glBindFramebuffer(GL_READ_FRAMEBUFFER, view_->renderer().outputFramebuffer());
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    }

private:
    HeadlessContext context_;
    std::filesystem::path dir_;
    std::string error_;
    std::optional<SettingsStore> store_;
    std::optional<Engine> engine_;
    std::optional<GameView> view_;
};

}  // namespace busline
