// The city's cars and vans, each as one mesh facing +z with its wheels on the
// ground. Every model takes the same slots, so that one set of lamp materials
// drives them all: 0 the paint, 1 the tail and brake lamps, 2 the left
// indicators, 3 the right ones, 4 the headlights. Glass, tyres and trim keep
// their own colours. Each stays under two hundred triangles, so that a street
// full of them is merged into one batch rather than drawn one by one.
#include "platform/graphics/ModelLibrary.h"
#include "world/models/ModelPalette.h"

namespace busline {

namespace {
using namespace primitive;
using namespace palette;
constexpr int kOwn = MeshPart::kOwnColour;
constexpr int kPaint = 0, kTail = 1, kLeft = 2, kRight = 3, kHead = 4;

struct Shape {
    float width, length;          // overall
    float bodyHeight;             // top of the lower body
    float cabinFront, cabinBack;  // z of the glass house's ends
    float cabinWidth, roofHeight;
    float wheelRadius, wheelBase;
};

// Lamps are flat faces just proud of the body: two triangles each.
void lamp(MeshPart& part, glm::vec3 at, glm::vec2 size, bool front) {
    plane(part, place(at, {size.x, 1.f, size.y}, {front ? 90.f : -90.f, 0.f, 0.f}));
}

MeshGeometry buildVehicle(const Shape& s, const glm::vec3& size, bool van) {
    ModelParts m;
    const float halfL = s.length * 0.5f, halfW = s.width * 0.5f;
    const float sill = s.wheelRadius * 0.7f;
    auto& paint = m.part(kPaint, {0.75f, 0.2f, 0.18f});
    box(paint,
        place({0, (sill + s.bodyHeight) * 0.5f, 0}, {s.width, s.bodyHeight - sill, s.length}));
    const float cabinLength = s.cabinFront - s.cabinBack;
    const float cabinMid = (s.cabinFront + s.cabinBack) * 0.5f;
    const float glassHeight = s.roofHeight - s.bodyHeight;
    box(m.part(kOwn, kGlass), place({0, (s.bodyHeight + s.roofHeight) * 0.5f - 0.03f, cabinMid},
                                    {s.cabinWidth, glassHeight, cabinLength}));
    float roofBack = s.cabinBack;
    if (van) {
        // Windows only round the driver; the load space behind is panelled.
        roofBack = -halfL + 0.05f;
        const float cargoFront = s.cabinBack;
        box(paint, place({0, (s.bodyHeight + s.roofHeight) * 0.5f, (cargoFront + roofBack) * 0.5f},
                         {s.cabinWidth + 0.02f, glassHeight, cargoFront - roofBack}));
    }
    box(paint, place({0, s.roofHeight, (s.cabinFront + roofBack) * 0.5f},
                     {s.cabinWidth + 0.04f, 0.08f, s.cabinFront - roofBack + 0.06f}));
    // A dark skirt takes the bumpers and the sills.
    box(m.part(kOwn, kDark),
        place({0, sill * 0.8f, 0}, {s.width + 0.04f, sill * 0.9f, s.length + 0.08f}));
    auto& tyre = m.part(kOwn, kTyre);
    for (float x : {-1.f, 1.f})
        for (float z : {-1.f, 1.f})
            cylinder(tyre,
                     place({x * (halfW - 0.12f), s.wheelRadius, z * s.wheelBase * 0.5f},
                           {s.wheelRadius * 2.f, 0.24f, s.wheelRadius * 2.f}, {0, 0, 90}),
                     6);
    const float lampY = s.bodyHeight - (van ? 0.3f : 0.16f);
    const float front = halfL + 0.005f, back = -halfL - 0.005f;
    for (float x : {-1.f, 1.f}) {
        lamp(m.part(kHead, {0.86f, 0.86f, 0.8f}), {x * (halfW - 0.3f), lampY, front},
             {0.36f, 0.14f}, true);
        lamp(m.part(kTail, {0.5f, 0.08f, 0.07f}), {x * (halfW - 0.25f), lampY, back}, {0.3f, 0.16f},
             false);
        auto& indicator = m.part(x < 0 ? kLeft : kRight, {0.6f, 0.42f, 0.12f});
        lamp(indicator, {x * (halfW - 0.07f), lampY, front}, {0.12f, 0.1f}, true);
        lamp(indicator, {x * (halfW - 0.07f), lampY + 0.14f, back}, {0.12f, 0.1f}, false);
    }
    return m.geometry(size);
}

MeshGeometry buildHatchback(const glm::vec3& size) {
    return buildVehicle({1.7f, 3.9f, 0.8f, 0.7f, -1.75f, 1.5f, 1.42f, 0.3f, 2.45f}, size, false);
}

MeshGeometry buildSaloon(const glm::vec3& size) {
    return buildVehicle({1.8f, 4.5f, 0.78f, 0.75f, -1.25f, 1.56f, 1.4f, 0.32f, 2.7f}, size, false);
}

MeshGeometry buildEstate(const glm::vec3& size) {
    return buildVehicle({1.8f, 4.6f, 0.8f, 0.8f, -2.1f, 1.58f, 1.46f, 0.32f, 2.75f}, size, false);
}

MeshGeometry buildVan(const glm::vec3& size) {
    return buildVehicle({1.98f, 5.3f, 1.1f, 1.95f, 0.85f, 1.94f, 2.15f, 0.35f, 3.3f}, size, true);
}

}  // namespace

BUSLINE_MODELS(Cars) {
    library.add("car_hatchback", buildHatchback);
    library.add("car_saloon", buildSaloon);
    library.add("car_estate", buildEstate);
    library.add("van", buildVan);
}

}  // namespace busline
