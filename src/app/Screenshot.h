#pragma once
// Headless screenshots: `busline screenshot --scene NAME --frames N --size WxH
// --out FILE.png`, and the scenario runner's `--screenshot FILE.png`.
#include <string>
#include <vector>

namespace busline {

int runScreenshotCommand(const std::vector<std::string>& args);

struct ScreenshotRequest {
    std::string scene;  // a build-list name, or a path to a scene file
    int frames = 30;
    int width = 1280, height = 720;
    std::string out;
    std::string dataDir;  // settings store; empty: a fresh temporary one
};
// Renders the scene headless (EGL surfaceless) and writes the PNG. Returns ""
// or the error. `skipped` is set when no EGL device is available.
std::string takeScreenshot(const ScreenshotRequest& request, bool* skipped = nullptr);

}  // namespace busline
