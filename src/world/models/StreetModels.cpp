// What stands along the city's streets, each as one mesh: trees, street
// lights, bus shelters, buildings, the drop-point marker and fuel pumps.
// Slot 0 is the main material, the next slots the secondary ones; parts that
// keep their own colours use a slot no scene fills.
#include "platform/graphics/ModelLibrary.h"
#include "world/models/ModelPalette.h"

namespace busline {

namespace {
using namespace primitive;
using namespace palette;
constexpr int kOwn = MeshPart::kOwnColour;

MeshGeometry buildTree(const glm::vec3& size) {
    ModelParts m;
    cylinder(m.part(1, {0.42f, 0.3f, 0.2f}), place({0, 1.25f, 0}, {0.36f, 2.5f, 0.36f}), 7);
    // Two plain icosahedra: the faceted crown of a low-poly tree, and the city
    // has a couple of hundred of them.
    auto& leaves = m.part(0, {0.3f, 0.56f, 0.24f});
    sphere(leaves, place({0, 3.5f, 0}, {2.8f, 2.5f, 2.8f}), 0);
    sphere(leaves, place({0.3f, 4.6f, -0.2f}, {1.9f, 1.8f, 1.9f}), 0);
    return m.geometry(size);
}

MeshGeometry buildStreetlight(const glm::vec3& size) {
    ModelParts m;
    auto& metal = m.part(0, {0.28f, 0.3f, 0.32f});
    cylinder(metal, place({0, 3, 0}, {0.16f, 6, 0.16f}), 8);
    cylinder(metal, place({0, 0.3f, 0}, {0.32f, 0.6f, 0.32f}), 8);
    box(metal, place({0, 5.92f, 0.6f}, {0.1f, 0.1f, 1.3f}));
    box(metal, place({0, 5.84f, 1.25f}, {0.5f, 0.18f, 0.34f}));
    box(m.part(1, {1.f, 0.9f, 0.62f}, 1.f), place({0, 5.74f, 1.25f}, {0.4f, 0.04f, 0.26f}));
    return m.geometry(size);
}

MeshGeometry buildShelter(const glm::vec3& size) {
    ModelParts m;
    auto& frame = m.part(0, {0.26f, 0.46f, 0.66f});
    box(frame, place({0, 2.55f, 0}, {3.8f, 0.12f, 1.8f}));
    for (float x : {-1.8f, 1.8f})
        for (float z : {-0.8f, 0.8f})
            cylinder(frame, place({x, 1.25f, z}, {0.08f, 2.5f, 0.08f}), 6);
    auto& glass = m.part(1, {0.62f, 0.78f, 0.86f});
    box(glass, place({0, 1.35f, -0.8f}, {3.5f, 2.1f, 0.04f}));
    for (float x : {-1.8f, 1.8f}) box(glass, place({x, 1.35f, -0.1f}, {0.04f, 2.1f, 1.3f}));
    auto& wood = m.part(2, {0.55f, 0.38f, 0.22f});
    box(wood, place({0, 0.5f, -0.5f}, {2.6f, 0.07f, 0.4f}));
    for (float x : {-1.1f, 1.1f})
        box(m.part(kOwn, kDark), place({x, 0.25f, -0.5f}, {0.08f, 0.5f, 0.35f}));
    // The stop's sign on its pole.
    cylinder(m.part(kOwn, kSteel), place({2.3f, 1.4f, 0.7f}, {0.07f, 2.8f, 0.07f}), 6);
    cylinder(m.part(kOwn, {0.16f, 0.44f, 0.8f}),
             place({2.3f, 2.75f, 0.7f}, {0.6f, 0.6f, 0.06f}, {90, 0, 0}), 12);
    return m.geometry(size);
}

MeshGeometry buildBuilding(const glm::vec3& size) {
    ModelParts m;
    box(m.part(0, {0.9f, 0.85f, 0.74f}), place({0, 7.5f, 0}, {10, 15, 10}));
    box(m.part(1, {0.38f, 0.3f, 0.28f}), place({0, 15.1f, 0}, {10.3f, 0.3f, 10.3f}));
    box(m.part(kOwn, {0.6f, 0.6f, 0.6f}), place({2, 15.8f, -1.5f}, {1.8f, 1.2f, 2.2f}));
    box(m.part(kOwn, {0.25f, 0.2f, 0.18f}), place({0, 1.2f, 5.01f}, {1.8f, 2.4f, 0.04f}));
    return m.geometry(size);
}

MeshGeometry buildMarker(const glm::vec3& size) {
    ModelParts m;
    auto& ring = m.part(0, {0.2f, 0.9f, 0.35f}, 0.8f);
    cylinder(ring, place({0, 0.05f, 0}, {3.f, 0.1f, 3.f}), 20);
    cone(ring, place({0, 3.f, 0}, {0.9f, -1.2f, 0.9f}), 8);
    return m.geometry(size);
}

MeshGeometry buildPump(const glm::vec3& size) {
    ModelParts m;
    box(m.part(0, {0.94f, 0.94f, 0.92f}), place({0, 0.9f, 0}, {0.8f, 1.8f, 0.5f}));
    box(m.part(1, {0.92f, 0.24f, 0.18f}), place({0, 1.7f, 0}, {0.84f, 0.3f, 0.54f}));
    box(m.part(kOwn, {0.2f, 0.9f, 0.6f}, 0.7f), place({0, 1.3f, 0.26f}, {0.5f, 0.25f, 0.02f}));
    return m.geometry(size);
}
}  // namespace

BUSLINE_MODELS(Street) {
    library.add("tree", buildTree);
    library.add("streetlight", buildStreetlight);
    library.add("shelter", buildShelter);
    library.add("building", buildBuilding);
    library.add("marker", buildMarker);
    library.add("pump", buildPump);
}

}  // namespace busline
