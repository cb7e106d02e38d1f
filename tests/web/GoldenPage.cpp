// The browser's side of the golden images. goldens.html?NAME draws the golden
// NAME on WebGL 2 with the steps of the native render test
// (tests/render/Goldens.cpp) and compares it with the native picture under
// tests/render/golden. The console line "golden NAME: ..." says by how much
// they differ, and the picture is left at /golden/NAME.png for the test to
// fetch. With no NAME it lists the goldens.
#include <emscripten.h>
#include <emscripten/html5.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/SettingsStore.h"
#include "render/GameView.h"

#include "../render/Goldens.h"

// clang-format off
EM_JS(char*, pageQuery, (), {
    var q = decodeURIComponent(location.search.substring(1));
    var n = lengthBytesUTF8(q) + 1, p = _malloc(n);
    stringToUTF8(q, p, n);
    return p;
});
// clang-format on

namespace busline {
namespace {

int run(const std::string& name) {
    if (name.empty()) {
        std::string names;
        for (const Golden& g : goldens()) names += std::string(" ") + g.name;
        std::printf("goldens:%s\n", names.c_str());
        return 0;
    }
    const Golden* golden = nullptr;
    for (const Golden& g : goldens())
        if (name == g.name) golden = &g;
    if (!golden) {
        std::printf("golden %s: there is no such golden\n", name.c_str());
        return 1;
    }
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.antialias = false;
    attrs.depth = false;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context("#canvas", &attrs);
    if (gl <= 0 || emscripten_webgl_make_context_current(gl) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::printf("golden %s: no WebGL 2 context\n", name.c_str());
        return 1;
    }
    // A fresh install's saves, as each native golden runs in a process of its own.
    SettingsStore store("/golden-store");
    SettingsStore::setCurrent(&store);
    const GoldenImage shot = renderGolden(*golden, "/tests/render");
    SettingsStore::setCurrent(nullptr);

    std::filesystem::create_directories("/golden");
    const std::string out = "/golden/" + name + ".png";
    if (const std::string why = writePngFile(out, shot.w, shot.h, shot.px.data()); !why.empty())
        std::printf("golden %s: %s\n", name.c_str(), why.c_str());
    int w = 0, h = 0, n = 0;
    const std::string native = "/tests/render/golden/" + name + ".png";
    stbi_uc* expected = stbi_load(native.c_str(), &w, &h, &n, 4);
    if (!expected || w != shot.w || h != shot.h) {
        std::printf("golden %s: no native picture of %dx%d at %s\n", name.c_str(), shot.w, shot.h,
                    native.c_str());
        stbi_image_free(expected);
        return 1;
    }
    const ImageDifference d = compareImages(shot.px.data(), expected, w, h, 24);
    stbi_image_free(expected);
    std::printf("golden %s: %.3f%% of pixels differ by more than 24, mean difference %.3f%s%s\n",
                name.c_str(), d.differing * 100, d.mean,
                shot.glErrors.empty() ? "" : "; GL errors ", shot.glErrors.c_str());
    return 0;
}

}  // namespace
}  // namespace busline

int main() {
    char* query = pageQuery();
    const std::string name = query;
    std::free(query);
    try {
        busline::run(name);
    } catch (const std::exception& e) {
        std::printf("golden %s: %s\n", name.c_str(), e.what());
    }
    std::printf("golden done\n");
    return 0;
}
