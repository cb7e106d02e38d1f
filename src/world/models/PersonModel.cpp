// A person standing still as one mesh (a crowd at a stop costs one draw each):
// slot 0 the shirt, 1 the trousers, 2 the skin, 3 the hair. A person who walks
// or sits is a PersonFigure instead, built from parts that move; far away
// either is drawn as this model's flat stand-in.
#include "platform/graphics/ModelLibrary.h"

namespace busline {

namespace {
using namespace primitive;

MeshGeometry buildPerson(const glm::vec3& size) {
    ModelParts m;
    auto& legs = m.part(1, {0.2f, 0.24f, 0.34f});
    for (float s : {-1.f, 1.f}) box(legs, place({s * 0.11f, 0.45f, 0}, {0.17f, 0.9f, 0.2f}));
    auto& shirt = m.part(0, {0.22f, 0.4f, 0.78f});
    box(shirt, place({0, 1.2f, 0}, {0.46f, 0.62f, 0.26f}));
    for (float s : {-1.f, 1.f}) box(shirt, place({s * 0.3f, 1.17f, 0}, {0.12f, 0.58f, 0.14f}));
    // Twenty faces make a head at walking-crowd size; a crowd's triangles are
    // much of a frame's vertex work on a software renderer.
    sphere(m.part(2, {0.9f, 0.72f, 0.58f}), place({0, 1.62f, 0}, {0.27f, 0.3f, 0.27f}), 0);
    sphere(m.part(3, {0.28f, 0.2f, 0.14f}), place({0, 1.71f, -0.02f}, {0.28f, 0.16f, 0.28f}), 0);
    box(m.part(MeshPart::kOwnColour, {0.16f, 0.14f, 0.13f}),
        place({0, 0.03f, 0.03f}, {0.4f, 0.06f, 0.28f}));
    return m.geometry(size);
}

// Far away: legs, shirt and arms, head, each a flat band across the outline.
MeshGeometry buildFlatPerson(const glm::vec3& size) {
    ModelParts m;
    auto band = [](MeshPart& part, float halfWidth, float y0, float y1) {
        plane(part, place({0.f, (y0 + y1) * 0.5f, 0.f}, {halfWidth * 2.f, 1.f, y1 - y0},
                          {-90.f, 0.f, 0.f}));
    };
    band(m.part(1, {0.2f, 0.24f, 0.34f}), 0.32f, 0.f, 0.9f);
    band(m.part(0, {0.22f, 0.4f, 0.78f}), 0.5f, 0.9f, 1.5f);
    band(m.part(2, {0.9f, 0.72f, 0.58f}), 0.2f, 1.5f, 1.7f);
    band(m.part(3, {0.28f, 0.2f, 0.14f}), 0.2f, 1.7f, 1.79f);
    return m.geometry({1.f, size.y, 1.f});
}
}  // namespace

BUSLINE_MODELS(Person) {
    library.add("person", buildPerson);
    library.addFlat("person", buildFlatPerson);
}

}  // namespace busline
