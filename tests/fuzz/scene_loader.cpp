// Any bytes as a scene file: the loader either fills the scene or refuses the
// file with a message, and never crashes or leaves half a scene behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"

using namespace busline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Engine* engine = [] {
        Log::setEcho(false);
        return new Engine();
    }();
    Log::clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        Scene scene("fuzz", -1);
        SceneLoadResult r = SceneLoader::loadText(text, "fuzz.json", scene);
        if (!r.ok && (!scene.roots().empty() || !scene.components().empty() || r.error.empty()))
            std::abort();
        if (r.ok) scene.awakeAll();
    }
    (void)engine;
    return 0;
}
