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
#include <string>

namespace busline {

class Scene;

struct SceneLoadResult {
    bool ok = true;
    std::string error;  // one message naming the file, the object and the field
};

class SceneLoader {
public:
    // Fills `scene` (which must be empty) from the JSON text. On failure the
    // scene is left empty again.
    static SceneLoadResult loadText(const std::string& text, const std::string& fileName,
                                    Scene& scene);
    static SceneLoadResult loadFile(const std::string& path, Scene& scene);
};

}  // namespace busline
