#pragma once
// Meshes by name, as a MeshRenderer names them: the primitives ("box",
// "cylinder", "sphere", "capsule", "plane", "cone", "wedge") fitting their
// size, and the models the game adds, scaled by it.
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/graphics/MeshGeometry.h"

namespace busline {

class ModelLibrary {
public:
    using Build = MeshGeometry (*)(const glm::vec3& size);

    // The game's library; models register into it while the program starts.
    static ModelLibrary& instance();
    // A library holding the primitives only.
    ModelLibrary();

    // Adds a model under `name`. A name already taken keeps its first model
    // and the call returns false.
    bool add(const std::string& name, Build build);
    bool known(const std::string& name) const { return models_.count(name) != 0; }
    // A coarser version of a model, fewer faces for when it is drawn a few
    // pixels across. False if `name` is not a model or has one already.
    bool addCoarse(const std::string& name, Build build);
    bool hasCoarse(const std::string& name) const { return coarse_.count(name) != 0; }
    // A flat stand-in for a model seen from far away: upright faces in the
    // x-y plane, facing -z, whose x runs from -0.5 to 0.5 across the model's
    // outline as seen and whose y is the model's own height. The renderer
    // turns it towards the camera and stretches it to the outline's width.
    // False if `name` is not a model or has one already.
    bool addFlat(const std::string& name, Build build);
    bool hasFlat(const std::string& name) const { return flat_.count(name) != 0; }
    // Unknown names give a box; `coarse` takes the coarse version where there is one.
    MeshGeometry build(const std::string& name, const glm::vec3& size, bool coarse = false) const;
    // The flat stand-in, or an empty geometry when the model has none.
    MeshGeometry buildFlat(const std::string& name, const glm::vec3& size) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Build> models_;
    std::map<std::string, Build> coarse_;
    std::map<std::string, Build> flat_;
};

// Registers models while the program starts:
//   BUSLINE_MODELS(Street) { library.add("tree", buildTree); }
#define BUSLINE_MODELS(ID)                                                \
    static void busline_models_##ID(::busline::ModelLibrary& library);    \
    [[maybe_unused]] static const bool busline_models_added_##ID =        \
        (busline_models_##ID(::busline::ModelLibrary::instance()), true); \
    static void busline_models_##ID([[maybe_unused]] ::busline::ModelLibrary& library)

}  // namespace busline
