// The bus as one mesh, facing +z: slot 0 takes the livery, the rest keeps its
// own colours.
#include "platform/graphics/ModelLibrary.h"
#include "world/models/ModelPalette.h"

namespace busline {

namespace {
using namespace primitive;
using namespace palette;
constexpr int kOwn = MeshPart::kOwnColour;

MeshGeometry buildBus(const glm::vec3& size) {
    ModelParts m;
    const glm::vec3 body{0.97f, 0.76f, 0.12f};
    box(m.part(0, body), place({0, 1.8f, 0}, {2.5f, 2.5f, 11.f}));
    box(m.part(kOwn, kDark), place({0, 0.55f, 0}, {2.46f, 0.4f, 10.9f}));
    auto& glass = m.part(kOwn, kGlass);
    // Each pane is centred 0.01 outside the body's side at 1.25, so its outer face at 1.28 stands
    // clear of the paint instead of coinciding with it.
    for (float s : {-1.f, 1.f}) box(glass, place({s * 1.26f, 2.25f, -0.3f}, {0.04f, 0.95f, 9.4f}));
    box(glass, place({0, 2.05f, 5.51f}, {2.25f, 1.45f, 0.04f}));
    box(glass, place({0, 2.4f, -5.51f}, {2.0f, 0.7f, 0.04f}));
    // This panel reaches x = 1.295, past the side glass at 1.28 that it overlaps, so it shows in
    // front.
    box(m.part(kOwn, {0.12f, 0.16f, 0.2f}), place({1.27f, 1.45f, 3.9f}, {0.05f, 2.1f, 1.25f}));
    box(m.part(kOwn, {0.92f, 0.92f, 0.9f}), place({0, 3.1f, 0}, {2.3f, 0.12f, 10.4f}));
    box(m.part(kOwn, {1.f, 0.6f, 0.15f}, 1.f), place({0, 2.9f, 5.52f}, {1.6f, 0.25f, 0.03f}));
    auto& head = m.part(kOwn, {1.f, 0.97f, 0.85f}, 1.f);
    // `head` is still used after this call, so part() has to keep earlier references valid as
    // parts are added.
    auto& tail = m.part(kOwn, {0.95f, 0.1f, 0.08f}, 0.8f);
    for (float s : {-1.f, 1.f}) {
        box(head, place({s * 0.85f, 0.95f, 5.52f}, {0.4f, 0.22f, 0.04f}));
        box(tail, place({s * 1.0f, 1.1f, -5.52f}, {0.25f, 0.35f, 0.04f}));
    }
    auto& bumper = m.part(kOwn, kDark);
    box(bumper, place({0, 0.6f, 5.56f}, {2.5f, 0.3f, 0.15f}));
    box(bumper, place({0, 0.6f, -5.56f}, {2.5f, 0.3f, 0.15f}));
    auto& tyre = m.part(kOwn, kTyre);
    auto& hub = m.part(kOwn, kSteel);
    for (float s : {-1.f, 1.f})
        for (float z : {3.6f, -3.3f}) {
            // Turned 90 degrees about z, the cylinder lies along the axle; a diameter of 1 centred
            // at 0.5 touches the ground at 0. The hub reaches out to 1.32, past the tyre's 1.29,
            // so it stays visible.
            cylinder(tyre, place({s * 1.08f, 0.5f, z}, {1.0f, 0.42f, 1.0f}, {0, 0, 90}), 14);
            cylinder(hub, place({s * 1.1f, 0.5f, z}, {0.5f, 0.44f, 0.5f}, {0, 0, 90}), 8);
        }
    return m.geometry(size);
}
}  // namespace

BUSLINE_MODELS(Bus) {
    library.add("bus", buildBus);
}

}  // namespace busline
