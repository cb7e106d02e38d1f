#pragma once
// The golden images of the renderer: which scenes, set up how, and the steps
// that draw each one. The native render test and the browser's golden page
// run the same steps, so each compares its own picture with the same file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace busline {

class Scene;

inline constexpr int kGoldenWidth = 640, kGoldenHeight = 360;

// The scene is a test file under tests/render (".json") or a scene of the build
// list by name; `before` runs ahead of the load (saved progress).
struct Golden {
    const char* name;
    const char* scene;
    std::function<void(Scene&)> setup;
    std::function<void()> before = nullptr;
    int width = kGoldenWidth, height = kGoldenHeight;
    // Frames run with the test ad network answering (its banners shown).
    bool banners = false;
};

const std::vector<Golden>& goldens();

struct GoldenImage {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGBA, top row first
    std::string glErrors;     // met by any of the frames
};

// Draws `g` from a fresh start (seed 1, no ads answered yet) at quality level
// 2, on the current GL context; `testScenes` is the folder of the ".json"
// scenes. Throws std::runtime_error when the scene or the view cannot load.
GoldenImage renderGolden(const Golden& g, const std::string& testScenes);

// Calls a registered operation on the scene's first component of `type`, as a
// button binding would; throws std::runtime_error when there is none.
void callOp(Scene& s, const char* type, const char* op, ValueList args = {});
void weather(Scene& s, int preset);
// Sets a registered field of the scene's first component of `type`, as a
// script would; throws std::runtime_error when it cannot.
void setField(Scene& s, const char* type, const char* field, const Value& v);

extern const char* const kLongName;

// How many pixels differ by more than `tolerance` in a channel, as a
// fraction, and the mean difference over every channel of every pixel.
struct ImageDifference {
    double differing = 1, mean = 255;
};
ImageDifference compareImages(const uint8_t* a, const uint8_t* b, int w, int h, int tolerance);

}  // namespace busline
