// Traffic signals, each a post with its head as one mesh facing +z, the way
// the traffic it speaks to comes from. The lamps take slots, so that a
// signal's materials say which of them is lit: the car signal's 0 red, 1
// amber and 2 green; the walk signal's 0 the red figure and 1 the green one.
// The post and housing keep their own colours.
#include "platform/graphics/ModelLibrary.h"
#include "world/models/ModelPalette.h"

namespace busline {

namespace {
using namespace primitive;
using namespace palette;
constexpr int kOwn = MeshPart::kOwnColour;

void lens(MeshPart& part, glm::vec3 at, float size) {
    plane(part, place(at, {size, 1.f, size}, {90.f, 0.f, 0.f}));
}

MeshGeometry buildCarSignal(const glm::vec3& size) {
    ModelParts m;
    const glm::vec3 post{0.16f, 0.17f, 0.18f};
    cylinder(m.part(kOwn, post), place({0, 1.6f, 0}, {0.13f, 3.2f, 0.13f}), 6);
    box(m.part(kOwn, post), place({0, 2.75f, 0.12f}, {0.36f, 1.0f, 0.24f}));
    const float face = 0.245f;
    lens(m.part(0, {0.3f, 0.08f, 0.07f}), {0, 3.06f, face}, 0.24f);
    lens(m.part(1, {0.34f, 0.24f, 0.06f}), {0, 2.76f, face}, 0.24f);
    lens(m.part(2, {0.06f, 0.26f, 0.12f}), {0, 2.46f, face}, 0.24f);
    return m.geometry(size);
}

MeshGeometry buildWalkSignal(const glm::vec3& size) {
    ModelParts m;
    const glm::vec3 post{0.16f, 0.17f, 0.18f};
    cylinder(m.part(kOwn, post), place({0, 1.2f, 0}, {0.1f, 2.4f, 0.1f}), 6);
    box(m.part(kOwn, post), place({0, 2.15f, 0.09f}, {0.3f, 0.62f, 0.18f}));
    lens(m.part(0, {0.3f, 0.08f, 0.07f}), {0, 2.31f, 0.185f}, 0.22f);
    lens(m.part(1, {0.06f, 0.26f, 0.12f}), {0, 2.0f, 0.185f}, 0.22f);
    return m.geometry(size);
}

}  // namespace

BUSLINE_MODELS(Signals) {
    library.add("car_signal", buildCarSignal);
    library.add("walk_signal", buildWalkSignal);
}

}  // namespace busline
