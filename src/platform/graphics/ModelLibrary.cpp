/*
 * Turns a model name and a size into triangles by looking up a build function. Three tables hold
 * the full, coarse and flat versions, and a model must be in the first before the others accept
 * its name. The constructor fills in the primitives, each made as one plain part at its final
 * size; the game's models join them through add().
 */
#include "platform/graphics/ModelLibrary.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Log.h"

namespace busline {

namespace {
const glm::vec3 kPlain{0.72f, 0.72f, 0.7f};

glm::mat4 fit(const glm::vec3& size) {
    return glm::scale(glm::mat4(1.f), size);
}

// One plain part, built to size by `build`.
template <class Build>
MeshGeometry plain(Build build) {
    ModelParts m;
    build(m.part(0, kPlain));
    // The size is already in the vertices, so the scale here is 1; passing it again would make a
    // box of width 2 come out 4 wide.
    return m.geometry(glm::vec3(1.f));
}

MeshGeometry box(const glm::vec3& size) {
    return plain([&](MeshPart& p) { primitive::box(p, fit(size)); });
}
MeshGeometry cylinder(const glm::vec3& size) {
    return plain([&](MeshPart& p) { primitive::cylinder(p, fit(size), 16); });
}
MeshGeometry cone(const glm::vec3& size) {
    return plain([&](MeshPart& p) { primitive::cone(p, fit(size), 16); });
}
MeshGeometry plane(const glm::vec3& size) {
    return plain([&](MeshPart& p) { primitive::plane(p, fit(size)); });
}
MeshGeometry wedge(const glm::vec3& size) {
    return plain([&](MeshPart& p) { primitive::wedge(p, fit(size)); });
}

// Small ones get fewer faces: a walker's head or sleeve is a few pixels
// across, and a crowd's triangles are much of a frame's vertex work.
MeshGeometry sphere(const glm::vec3& size) {
    // The largest side decides: below 0.5 the sphere has 80 triangles, from 0.5 up 320.
    const int subdivisions = std::max({size.x, size.y, size.z}) < 0.5f ? 1 : 2;
    return plain([&](MeshPart& p) { primitive::sphere(p, fit(size), subdivisions); });
}
MeshGeometry capsule(const glm::vec3& size) {
    // The smaller of x and z sets the radius, which keeps the cross-section round and within both.
    const float radius = std::min(size.x, size.z) / 2;
    const bool small = radius < 0.2f;
    return plain([&](MeshPart& p) {
        // The matrix stays the identity because radius and height carry the size; scaling a unit
        // capsule would flatten its caps. Small ones have 72 triangles, the others 208.
        primitive::capsule(p, glm::mat4(1.f), radius, size.y, small ? 8 : 12, small ? 0 : 1);
    });
}

// A few pixels across, a round part needs few faces to look round.
MeshGeometry coarseSphere(const glm::vec3& size) {
    return plain([&](MeshPart& p) { primitive::sphere(p, fit(size), 0); });
}
MeshGeometry coarseCapsule(const glm::vec3& size) {
    return plain([&](MeshPart& p) {
        primitive::capsule(p, glm::mat4(1.f), std::min(size.x, size.z) / 2, size.y, 6, 0);
    });
}
MeshGeometry coarseCylinder(const glm::vec3& size) {
    return plain([&](MeshPart& p) { primitive::cylinder(p, fit(size), 6); });
}
MeshGeometry coarseCone(const glm::vec3& size) {
    return plain([&](MeshPart& p) { primitive::cone(p, fit(size), 6); });
}
}  // namespace

ModelLibrary& ModelLibrary::instance() {
    // Built on first use, since models register during static initialisation, where the order
    // between source files is not fixed.
    static ModelLibrary library;
    return library;
}

ModelLibrary::ModelLibrary() {
    // "cube" and "quad" are second names for the box and the plane; a "quad" therefore lies flat,
    // facing up.
    models_ = {{"box", box},       {"cube", box},        {"cylinder", cylinder},
               {"sphere", sphere}, {"capsule", capsule}, {"plane", plane},
               {"quad", plane},    {"cone", cone},       {"wedge", wedge}};
    // Box, plane and wedge have no entry, so a coarse request for them gets the full version.
    coarse_ = {{"cylinder", coarseCylinder},
               {"sphere", coarseSphere},
               {"capsule", coarseCapsule},
               {"cone", coarseCone}};
}

// Call add() for the name first: a coarse version that arrives before its model is turned down
// without a log message. addFlat() works the same way.
bool ModelLibrary::addCoarse(const std::string& name, Build build) {
    if (!build || !models_.count(name)) return false;
    return coarse_.emplace(name, build).second;
}

bool ModelLibrary::addFlat(const std::string& name, Build build) {
    if (!build || !models_.count(name)) return false;
    return flat_.emplace(name, build).second;
}

bool ModelLibrary::add(const std::string& name, Build build) {
    if (!build) return false;
    // The primitives' names are taken from the start, so adding a "box" fails here too.
    if (!models_.emplace(name, build).second) {
        Log::error("model \"" + name + "\" is added twice; the first one stays");
        return false;
    }
    return true;
}

MeshGeometry ModelLibrary::build(const std::string& name, const glm::vec3& size,
                                 bool coarse) const {
    if (coarse)
        if (auto c = coarse_.find(name); c != coarse_.end()) return c->second(size);
    auto it = models_.find(name);
    // The box takes the requested size, so an unknown name still shows up where the model would
    // stand.
    return it != models_.end() ? it->second(size) : box(size);
}

MeshGeometry ModelLibrary::buildFlat(const std::string& name, const glm::vec3& size) const {
    auto it = flat_.find(name);
    // No box in this case: empty geometry is how the caller learns that there is no flat version.
    return it != flat_.end() ? it->second(size) : MeshGeometry{};
}

// Sorted by name, as the map keeps its keys in order, with the second names included.
std::vector<std::string> ModelLibrary::names() const {
    std::vector<std::string> out;
    for (auto& [name, build] : models_) out.push_back(name);
    return out;
}

}  // namespace busline
