#pragma once
// Reads a scene file (JSON, comments allowed) into a scene.
//
//   {
//     "objects": [
//       { "id": "bus", "name": "Bus", "tag": "Player", "active": true,
//         "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//         "components": [ { "type": "Player", "dropOffPoint": "#drop1" } ],
//         "children": [ ... ] } ],
//     "templates": [ ...objects kept out of the scene until copied... ]
//   }
//
// A reference is "#id" (an object, or the field's component type on it). A
// binding is {"target": "#id", "op": "GameManager.OpenDoor", "args": [..]}, or
// "op": "SetActive" for the object itself; "args": "$value" passes the event's
// value. Strings that start with "#" are written "##...".
#include <cstddef>
#include <string>

namespace busline {

class Scene;

struct SceneLoadResult {
    bool ok = true;
    std::string error;  // one message naming the file, the object and the field
};

class SceneLoader {
public:
    // What a scene file may hold; beyond these it is refused whole, with a
    // message naming the limit. The shipped scenes are about 100 KiB, with a few
    // hundred objects nested at most six deep; the limits keep the memory a
    // load takes to a few hundred MiB at worst.
    static constexpr size_t kMaxFileBytes = size_t(8) << 20;
    static constexpr size_t kMaxValues = 1'000'000;    // numbers, texts, lists and objects
    static constexpr size_t kMaxObjects = 100'000;     // templates and their children included
    static constexpr size_t kMaxComponents = 200'000;  // likewise
    static constexpr int kMaxObjectDepth = 64;         // an object and its children's children
    static constexpr int kMaxListDepth = 16;           // lists within lists in one field's value

    // Fills `scene` (which must be empty) from the JSON text. On failure the
    // scene is left empty again.
    static SceneLoadResult loadText(const std::string& text, const std::string& fileName,
                                    Scene& scene);
    static SceneLoadResult loadFile(const std::string& path, Scene& scene);
};

}  // namespace busline
