// The city's cars and vans, each as one mesh facing +z with its wheels on the
// ground. Every model takes the same slots, so that one set of lamp materials
// drives them all: 0 the paint, 1 the tail and brake lamps, 2 the left
// indicators, 3 the right ones, 4 the headlights. Glass, tyres and trim keep
// their own colours. Each stays under two hundred triangles, so that a street
// full of them is merged into one batch rather than drawn one by one.
//
// Each also has a coarse version for when it is a few pixels long (one box a
// body, no wheels but the skirt, the lamps kept so brakes and indicators still
// show), and a flat stand-in for farther still: its outline in paint over a
// dark band, under a strip of glass.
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

// The same body with a third of the faces: the glass house and roof one box,
// the wheels left to the skirt's dark band.
MeshGeometry buildCoarseVehicle(const Shape& s, const glm::vec3& size, bool van) {
    ModelParts m;
    const float halfL = s.length * 0.5f, halfW = s.width * 0.5f;
    const float sill = s.wheelRadius * 0.7f;
    auto& paint = m.part(kPaint, {0.75f, 0.2f, 0.18f});
    box(paint,
        place({0, (sill + s.bodyHeight) * 0.5f, 0}, {s.width, s.bodyHeight - sill, s.length}));
    const float top = s.roofHeight + 0.04f;
    if (van) {
        box(paint, place({0, (s.bodyHeight + top) * 0.5f, (s.cabinBack - halfL + 0.05f) * 0.5f},
                         {s.cabinWidth + 0.04f, top - s.bodyHeight, s.cabinBack + halfL - 0.05f}));
        box(m.part(kOwn, kGlass),
            place({0, (s.bodyHeight + top) * 0.5f - 0.03f, (s.cabinFront + s.cabinBack) * 0.5f},
                  {s.cabinWidth, top - s.bodyHeight, s.cabinFront - s.cabinBack}));
    } else {
        box(m.part(kOwn, kGlass),
            place({0, (s.bodyHeight + top) * 0.5f, (s.cabinFront + s.cabinBack) * 0.5f},
                  {s.cabinWidth, top - s.bodyHeight, s.cabinFront - s.cabinBack}));
    }
    box(m.part(kOwn, kDark),
        place({0, sill * 0.625f, 0}, {s.width + 0.04f, sill * 1.25f, s.length + 0.08f}));
    const float lampY = s.bodyHeight - (van ? 0.3f : 0.16f);
    const float front = halfL + 0.045f, back = -halfL - 0.045f;
    for (float x : {-1.f, 1.f}) {
        lamp(m.part(kHead, {0.86f, 0.86f, 0.8f}), {x * (halfW - 0.3f), lampY, front}, {0.4f, 0.16f},
             true);
        lamp(m.part(kTail, {0.5f, 0.08f, 0.07f}), {x * (halfW - 0.25f), lampY, back},
             {0.36f, 0.18f}, false);
        auto& indicator = m.part(x < 0 ? kLeft : kRight, {0.6f, 0.42f, 0.12f});
        lamp(indicator, {x * (halfW - 0.06f), lampY, front}, {0.14f, 0.12f}, true);
        lamp(indicator, {x * (halfW - 0.06f), lampY + 0.16f, back}, {0.14f, 0.12f}, false);
    }
    return m.geometry(size);
}

// Across the outline: x from -0.5 to 0.5, heights as the model's.
MeshGeometry buildFlatVehicle(const Shape& s, const glm::vec3& size, bool van) {
    ModelParts m;
    auto band = [](MeshPart& part, float x0, float x1, float y0, float y1) {
        plane(part, place({(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.f}, {x1 - x0, 1.f, y1 - y0},
                          {-90.f, 0.f, 0.f}));
    };
    const float sill = s.wheelRadius * 0.7f;
    band(m.part(kOwn, kDark), -0.5f, 0.5f, 0.f, sill);
    auto& paint = m.part(kPaint, {0.75f, 0.2f, 0.18f});
    band(paint, -0.5f, 0.5f, sill, s.bodyHeight);
    const float inset = 0.5f * (1.f - s.cabinWidth / s.width) + 0.04f;
    if (van) {
        band(paint, -0.5f + inset, 0.5f - inset, s.bodyHeight, s.roofHeight + 0.04f);
    } else {
        band(m.part(kOwn, kGlass), -0.5f + inset, 0.5f - inset, s.bodyHeight, s.roofHeight);
        band(paint, -0.5f + inset, 0.5f - inset, s.roofHeight, s.roofHeight + 0.04f);
    }
    return m.geometry({1.f, size.y, 1.f});
}

const Shape kHatchback{1.7f, 3.9f, 0.8f, 0.7f, -1.75f, 1.5f, 1.42f, 0.3f, 2.45f};
const Shape kSaloon{1.8f, 4.5f, 0.78f, 0.75f, -1.25f, 1.56f, 1.4f, 0.32f, 2.7f};
const Shape kEstate{1.8f, 4.6f, 0.8f, 0.8f, -2.1f, 1.58f, 1.46f, 0.32f, 2.75f};
const Shape kVan{1.98f, 5.3f, 1.1f, 1.95f, 0.85f, 1.94f, 2.15f, 0.35f, 3.3f};

template <const Shape& S, bool Van>
MeshGeometry full(const glm::vec3& size) {
    return buildVehicle(S, size, Van);
}
template <const Shape& S, bool Van>
MeshGeometry coarse(const glm::vec3& size) {
    return buildCoarseVehicle(S, size, Van);
}
template <const Shape& S, bool Van>
MeshGeometry flat(const glm::vec3& size) {
    return buildFlatVehicle(S, size, Van);
}

}  // namespace

BUSLINE_MODELS(Cars) {
    auto vehicle = [&](const char* name, MeshGeometry (*build)(const glm::vec3&),
                       MeshGeometry (*coarser)(const glm::vec3&),
                       MeshGeometry (*flatter)(const glm::vec3&)) {
        library.add(name, build);
        library.addCoarse(name, coarser);
        library.addFlat(name, flatter);
    };
    vehicle("car_hatchback", full<kHatchback, false>, coarse<kHatchback, false>,
            flat<kHatchback, false>);
    vehicle("car_saloon", full<kSaloon, false>, coarse<kSaloon, false>, flat<kSaloon, false>);
    vehicle("car_estate", full<kEstate, false>, coarse<kEstate, false>, flat<kEstate, false>);
    vehicle("van", full<kVan, true>, coarse<kVan, true>, flat<kVan, true>);
}

}  // namespace busline
