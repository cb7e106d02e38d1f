/*
 * Generates triangle meshes from code: simple primitives and named models put together from them.
 * The shapes are defined in a unit space about the origin and pass through a matrix into tri,
 * which also settles the winding, so callers needn't care about corner order. A model function
 * asks its Model for parts by slot, colour and glow and appends shapes to them. build runs such a
 * function or a single primitive, drops empty parts and measures the bounds.
 */
#include "render/MeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

namespace busline {

namespace {
constexpr float kTau = 6.2831853f;

glm::vec3 apply(const glm::mat4& m, const glm::vec3& p) {
    return glm::vec3(m * glm::vec4(p, 1.f));
}

// Appends a triangle wound counter-clockwise as seen from outside, "outside"
// being away from `inside` (every shape here is convex).
void tri(MeshPart& part, const glm::mat4& m, glm::vec3 a, glm::vec3 b, glm::vec3 c,
         glm::vec3 inside) {
    // The corners are transformed before the winding is chosen, so a mirroring matrix, such as the
    // negative height in buildMarker, still gives outward faces.
    a = apply(m, a), b = apply(m, b), c = apply(m, c);
    const glm::vec3 in = apply(m, inside);
    const glm::vec3 n = glm::cross(b - a, c - a);
    // The vector from the inside point to the triangle's centre must agree with the normal. For a
    // box's top face it points up; a normal pointing down gives a negative product, and swapping
    // two corners turns it over.
    if (glm::dot(n, (a + b + c) / 3.f - in) < 0) std::swap(b, c);
    part.positions.insert(part.positions.end(), {a, b, c});
}

// The corners must go round the edge in order, either way, because the split runs along the
// diagonal from a to c.
void quad(MeshPart& part, const glm::mat4& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
          glm::vec3 inside) {
    tri(part, m, a, b, c, inside);
    tri(part, m, a, c, d, inside);
}

// The matrix applies to a point from right to left: scale, then z, x and y rotation, then the
// move. So size is measured along the shape's own axes before it is turned: a cylinder of {1,
// 0.42, 1} turned 90 degrees about z is 0.42 long along x.
glm::mat4 place(glm::vec3 pos, glm::vec3 size, glm::vec3 eulerDeg = glm::vec3(0.f)) {
    glm::mat4 m = glm::translate(glm::mat4(1.f), pos);
    if (eulerDeg.y != 0) m = glm::rotate(m, glm::radians(eulerDeg.y), glm::vec3(0, 1, 0));
    if (eulerDeg.x != 0) m = glm::rotate(m, glm::radians(eulerDeg.x), glm::vec3(1, 0, 0));
    if (eulerDeg.z != 0) m = glm::rotate(m, glm::radians(eulerDeg.z), glm::vec3(0, 0, 1));
    return glm::scale(m, size);
}

// Parts live in a deque so that references to them survive adding more.
struct Model {
    std::deque<MeshPart> parts;
    MeshPart& part(int slot, glm::vec3 color, float emissive = 0.f) {
        // Shapes alike in slot, colour and glow share one part, which keeps the number of parts
        // low. The colours are compared exactly, so the same constants must be used to get the
        // same part.
        for (auto& p : parts)
            if (p.slot == slot && p.color == color && p.emissive == emissive) return p;
        parts.push_back(MeshPart{slot, color, emissive, {}});
        return parts.back();
    }
};

// Slots past any material list a scene gives keep their fixed colours.
constexpr int kFixed = 99;

const glm::vec3 kGlass{0.16f, 0.22f, 0.28f};
const glm::vec3 kTyre{0.09f, 0.09f, 0.10f};
const glm::vec3 kDark{0.20f, 0.21f, 0.23f};
const glm::vec3 kSteel{0.62f, 0.64f, 0.67f};

// The bus stands on y = 0 with its front towards +z. Slot 0 is the body colour that a scene can
// replace; the rest is fixed.
void buildBus(Model& m) {
    const glm::vec3 body{0.97f, 0.76f, 0.12f};
    MeshBuilder::box(m.part(0, body), place({0, 1.8f, 0}, {2.5f, 2.5f, 11.f}));
    MeshBuilder::box(m.part(kFixed, kDark), place({0, 0.55f, 0}, {2.46f, 0.4f, 10.9f}));
    auto& glass = m.part(kFixed, kGlass);
    // Details stick out a little from the surface they lie on, since faces in the same plane would
    // flicker. The body's side is at x = 1.25 and the glass runs from 1.24 to 1.28.
    for (float s : {-1.f, 1.f})
        MeshBuilder::box(glass, place({s * 1.26f, 2.25f, -0.3f}, {0.04f, 0.95f, 9.4f}));
    MeshBuilder::box(glass, place({0, 2.05f, 5.51f}, {2.25f, 1.45f, 0.04f}));
    MeshBuilder::box(glass, place({0, 2.4f, -5.51f}, {2.0f, 0.7f, 0.04f}));
    // This panel is on the +x side only and reaches x = 1.295, just beyond the glass at 1.28, so
    // it covers the glass where they overlap.
    MeshBuilder::box(m.part(kFixed, {0.12f, 0.16f, 0.2f}),
                     place({1.27f, 1.45f, 3.9f}, {0.05f, 2.1f, 1.25f}));
    MeshBuilder::box(m.part(kFixed, {0.92f, 0.92f, 0.9f}),
                     place({0, 3.1f, 0}, {2.3f, 0.12f, 10.4f}));
    MeshBuilder::box(m.part(kFixed, {1.f, 0.6f, 0.15f}, 1.f),
                     place({0, 2.9f, 5.52f}, {1.6f, 0.25f, 0.03f}));
    auto& head = m.part(kFixed, {1.f, 0.97f, 0.85f}, 1.f);
    auto& tail = m.part(kFixed, {0.95f, 0.1f, 0.08f}, 0.8f);
    for (float s : {-1.f, 1.f}) {
        MeshBuilder::box(head, place({s * 0.85f, 0.95f, 5.52f}, {0.4f, 0.22f, 0.04f}));
        MeshBuilder::box(tail, place({s * 1.0f, 1.1f, -5.52f}, {0.25f, 0.35f, 0.04f}));
    }
    // Same slot, colour and glow as the underbody above, so this returns that part and the bumpers
    // join it.
    auto& bumper = m.part(kFixed, kDark);
    MeshBuilder::box(bumper, place({0, 0.6f, 5.56f}, {2.5f, 0.3f, 0.15f}));
    MeshBuilder::box(bumper, place({0, 0.6f, -5.56f}, {2.5f, 0.3f, 0.15f}));
    auto& tyre = m.part(kFixed, kTyre);
    auto& hub = m.part(kFixed, kSteel);
    for (float s : {-1.f, 1.f})
        for (float z : {3.6f, -3.3f}) {
            // The turn about z lays the axle along x. A wheel 1.0 across centred at y = 0.5 just
            // touches the ground, and the hub's outer face at 1.32 shows beyond the tyre's at
            // 1.29.
            MeshBuilder::cylinder(tyre,
                                  place({s * 1.08f, 0.5f, z}, {1.0f, 0.42f, 1.0f}, {0, 0, 90}), 14);
            MeshBuilder::cylinder(hub, place({s * 1.1f, 0.5f, z}, {0.5f, 0.44f, 0.5f}, {0, 0, 90}),
                                  8);
        }
}

// Slots 0 to 3 are shirt, legs, head and hair, so a scene can dress each walker differently; the
// shoes are fixed. The feet are at y = 0 and the front is towards +z.
void buildPerson(Model& m) {
    auto& legs = m.part(1, {0.2f, 0.24f, 0.34f});
    for (float s : {-1.f, 1.f})
        MeshBuilder::box(legs, place({s * 0.11f, 0.45f, 0}, {0.17f, 0.9f, 0.2f}));
    auto& shirt = m.part(0, {0.22f, 0.4f, 0.78f});
    MeshBuilder::box(shirt, place({0, 1.2f, 0}, {0.46f, 0.62f, 0.26f}));
    for (float s : {-1.f, 1.f})
        MeshBuilder::box(shirt, place({s * 0.3f, 1.17f, 0}, {0.12f, 0.58f, 0.14f}));
    // Twenty faces make a head at walking-crowd size; a crowd's triangles are
    // much of a frame's vertex work on a software renderer.
    MeshBuilder::sphere(m.part(2, {0.9f, 0.72f, 0.58f}), place({0, 1.62f, 0}, {0.27f, 0.3f, 0.27f}),
                        0);
    MeshBuilder::sphere(m.part(3, {0.28f, 0.2f, 0.14f}),
                        place({0, 1.71f, -0.02f}, {0.28f, 0.16f, 0.28f}), 0);
    MeshBuilder::box(m.part(kFixed, {0.16f, 0.14f, 0.13f}),
                     place({0, 0.03f, 0.03f}, {0.4f, 0.06f, 0.28f}));
}

void buildTree(Model& m) {
    MeshBuilder::cylinder(m.part(1, {0.42f, 0.3f, 0.2f}),
                          place({0, 1.25f, 0}, {0.36f, 2.5f, 0.36f}), 7);
    // Two plain icosahedra: the faceted crown of a low-poly tree, and the city
    // has a couple of hundred of them.
    auto& leaves = m.part(0, {0.3f, 0.56f, 0.24f});
    // Without subdivision a sphere reaches only 0.425 of its height from the centre, so this
    // crown's underside is at 3.5 - 1.06 = 2.44, just below the trunk's top at 2.5, and no gap
    // shows.
    MeshBuilder::sphere(leaves, place({0, 3.5f, 0}, {2.8f, 2.5f, 2.8f}), 0);
    MeshBuilder::sphere(leaves, place({0.3f, 4.6f, -0.2f}, {1.9f, 1.8f, 1.9f}), 0);
}

void buildStreetlight(Model& m) {
    auto& metal = m.part(0, {0.28f, 0.3f, 0.32f});
    MeshBuilder::cylinder(metal, place({0, 3, 0}, {0.16f, 6, 0.16f}), 8);
    MeshBuilder::cylinder(metal, place({0, 0.3f, 0}, {0.32f, 0.6f, 0.32f}), 8);
    MeshBuilder::box(metal, place({0, 5.92f, 0.6f}, {0.1f, 0.1f, 1.3f}));
    MeshBuilder::box(metal, place({0, 5.84f, 1.25f}, {0.5f, 0.18f, 0.34f}));
    // The glowing plate spans y 5.72 to 5.76 and the housing begins at 5.75, so it hangs just out
    // of the underside.
    MeshBuilder::box(m.part(1, {1.f, 0.9f, 0.62f}, 1.f),
                     place({0, 5.74f, 1.25f}, {0.4f, 0.04f, 0.26f}));
}

void buildShelter(Model& m) {
    auto& frame = m.part(0, {0.26f, 0.46f, 0.66f});
    MeshBuilder::box(frame, place({0, 2.55f, 0}, {3.8f, 0.12f, 1.8f}));
    // The posts end at 2.5, slightly inside the roof slab that starts at 2.49.
    for (float x : {-1.8f, 1.8f})
        for (float z : {-0.8f, 0.8f})
            MeshBuilder::cylinder(frame, place({x, 1.25f, z}, {0.08f, 2.5f, 0.08f}), 6);
    auto& glass = m.part(1, {0.62f, 0.78f, 0.86f});
    // Glass closes the back at -z and the two ends; the side towards +z stays open.
    MeshBuilder::box(glass, place({0, 1.35f, -0.8f}, {3.5f, 2.1f, 0.04f}));
    for (float x : {-1.8f, 1.8f})
        MeshBuilder::box(glass, place({x, 1.35f, -0.1f}, {0.04f, 2.1f, 1.3f}));
    auto& wood = m.part(2, {0.55f, 0.38f, 0.22f});
    MeshBuilder::box(wood, place({0, 0.5f, -0.5f}, {2.6f, 0.07f, 0.4f}));
    for (float x : {-1.1f, 1.1f})
        MeshBuilder::box(m.part(kFixed, kDark), place({x, 0.25f, -0.5f}, {0.08f, 0.5f, 0.35f}));
    MeshBuilder::cylinder(m.part(kFixed, kSteel), place({2.3f, 1.4f, 0.7f}, {0.07f, 2.8f, 0.07f}),
                          6);
    MeshBuilder::cylinder(m.part(kFixed, {0.16f, 0.44f, 0.8f}),
                          place({2.3f, 2.75f, 0.7f}, {0.6f, 0.6f, 0.06f}, {90, 0, 0}), 12);
}

void buildBuilding(Model& m) {
    MeshBuilder::box(m.part(0, {0.9f, 0.85f, 0.74f}), place({0, 7.5f, 0}, {10, 15, 10}));
    auto& roof = m.part(1, {0.38f, 0.3f, 0.28f});
    // The slab overhangs the walls by 0.15 and starts at 14.95, below their top at 15, so the two
    // never share a plane.
    MeshBuilder::box(roof, place({0, 15.1f, 0}, {10.3f, 0.3f, 10.3f}));
    MeshBuilder::box(m.part(kFixed, {0.6f, 0.6f, 0.6f}),
                     place({2, 15.8f, -1.5f}, {1.8f, 1.2f, 2.2f}));
    MeshBuilder::box(m.part(kFixed, {0.25f, 0.2f, 0.18f}),
                     place({0, 1.2f, 5.01f}, {1.8f, 2.4f, 0.04f}));
}

void buildMarker(Model& m) {
    auto& ring = m.part(0, {0.2f, 0.9f, 0.35f}, 0.8f);
    MeshBuilder::cylinder(ring, place({0, 0.05f, 0}, {3.f, 0.1f, 3.f}), 20);
    // The negative height turns the cone over: its tip is at 3 - 0.6 = 2.4, pointing down at the
    // disc, and its base at 3.6.
    MeshBuilder::cone(ring, place({0, 3.f, 0}, {0.9f, -1.2f, 0.9f}), 8);
}

void buildPump(Model& m) {
    MeshBuilder::box(m.part(0, {0.94f, 0.94f, 0.92f}), place({0, 0.9f, 0}, {0.8f, 1.8f, 0.5f}));
    // The band is 0.04 wider and deeper than the body and ends above it, so it wraps the top on
    // every side.
    MeshBuilder::box(m.part(1, {0.92f, 0.24f, 0.18f}), place({0, 1.7f, 0}, {0.84f, 0.3f, 0.54f}));
    MeshBuilder::box(m.part(kFixed, {0.2f, 0.9f, 0.6f}, 0.7f),
                     place({0, 1.3f, 0.26f}, {0.5f, 0.25f, 0.02f}));
}

using ModelFn = void (*)(Model&);
// build and isKnown both look names up here, so a new model needs just its function and an entry.
// The table is made on first use.
const std::map<std::string, ModelFn>& models() {
    static const std::map<std::string, ModelFn> m = {
        {"bus", buildBus},         {"person", buildPerson},
        {"tree", buildTree},       {"streetlight", buildStreetlight},
        {"shelter", buildShelter}, {"building", buildBuilding},
        {"marker", buildMarker},   {"pump", buildPump}};
    return m;
}
}  // namespace

size_t MeshGeometry::triangleCount() const {
    size_t n = 0;
    for (auto& p : parts) n += p.positions.size() / 3;
    return n;
}

void MeshBuilder::box(MeshPart& part, const glm::mat4& m) {
    const glm::vec3 o(0.f);
    // The bits of i choose the sides of x, y and z: corner 5, binary 101, is (0.5, -0.5, 0.5).
    auto v = [](int i) {
        return glm::vec3((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    };
    // Each row goes round its face, as quad needs; 0, 1, 3, 2 is the face at z = -0.5.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (auto& f : faces) quad(part, m, v(f[0]), v(f[1]), v(f[2]), v(f[3]), o);
}

// Unit diameter and height, centred on the origin, with the axis along y. Each segment adds a side
// quad and two cap triangles, so 14 segments make 56 triangles.
void MeshBuilder::cylinder(MeshPart& part, const glm::mat4& m, int segments) {
    const glm::vec3 o(0.f), top(0, 0.5f, 0), bottom(0, -0.5f, 0);
    for (int i = 0; i < segments; ++i) {
        const float a0 = kTau * i / segments, a1 = kTau * (i + 1) / segments;
        const glm::vec3 p0(0.5f * std::sin(a0), 0, 0.5f * std::cos(a0)),
            p1(0.5f * std::sin(a1), 0, 0.5f * std::cos(a1));
        quad(part, m, p0 + bottom, p1 + bottom, p1 + top, p0 + top, o);
        tri(part, m, top, p0 + top, p1 + top, o);
        tri(part, m, bottom, p1 + bottom, p0 + bottom, o);
    }
}

// The origin is halfway up the axis and so inside the cone, as tri requires. Two triangles per
// segment: one of the slope and one of the base.
void MeshBuilder::cone(MeshPart& part, const glm::mat4& m, int segments) {
    const glm::vec3 o(0.f), apex(0, 0.5f, 0), bottom(0, -0.5f, 0);
    for (int i = 0; i < segments; ++i) {
        const float a0 = kTau * i / segments, a1 = kTau * (i + 1) / segments;
        const glm::vec3 p0(0.5f * std::sin(a0), -0.5f, 0.5f * std::cos(a0)),
            p1(0.5f * std::sin(a1), -0.5f, 0.5f * std::cos(a1));
        tri(part, m, p0, p1, apex, o);
        tri(part, m, bottom, p1, p0, o);
    }
}

// Starts from an icosahedron and splits each triangle into four per step: 20, 80, then 320
// triangles.
void MeshBuilder::sphere(MeshPart& part, const glm::mat4& m, int subdivisions) {
    const float t = (1.f + std::sqrt(5.f)) / 2.f;
    std::vector<glm::vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> f = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    // The twelve corners are brought onto the unit sphere here, as the midpoints are later; the
    // final loop halves them to a diameter of 1.
    for (auto& p : v) p = glm::normalize(p);
    for (int s = 0; s < subdivisions; ++s) {
        std::vector<std::array<int, 3>> next;
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            // Neighbouring triangles walk their common edge in opposite directions. Ordering the
            // pair gives both the same key, so the midpoint is made once: one step grows 12 points
            // to 42, one for each of the 30 edges.
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            // Normalising the sum makes halving it unnecessary, and pushes the new point out to
            // the sphere.
            v.push_back(glm::normalize(v[size_t(a)] + v[size_t(b)]));
            return mid[key] = int(v.size() - 1);
        };
        for (auto& tr : f) {
            const int a = midpoint(tr[0], tr[1]), b = midpoint(tr[1], tr[2]),
                      c = midpoint(tr[2], tr[0]);
            // Three corner triangles and the middle one replace the old triangle.
            next.push_back({tr[0], a, c});
            next.push_back({tr[1], b, a});
            next.push_back({tr[2], c, b});
            next.push_back({a, b, c});
        }
        f = std::move(next);
    }
    for (auto& tr : f)
        tri(part, m, v[size_t(tr[0])] * 0.5f, v[size_t(tr[1])] * 0.5f, v[size_t(tr[2])] * 0.5f,
            glm::vec3(0.f));
}

void MeshBuilder::capsule(MeshPart& part, const glm::mat4& m, float radius, float height,
                          int segments, int capSubdivisions) {
    // The height includes both round ends. Radius 0.25 and height 1.8 leave a body of 1.3 with
    // spheres centred at +-0.65, reaching +-0.9. Below twice the radius the body is 0 and the
    // spheres coincide, so the shape is then taller than asked.
    const float body = std::max(0.f, height - 2 * radius);
    cylinder(part, m * place({0, 0, 0}, {2 * radius, body, 2 * radius}), segments);
    for (float s : {-1.f, 1.f}) {
        // Half spheres would need their own inside point; a whole sphere at each
        // end hidden in the body reads the same at this polygon count.
        sphere(part, m * place({0, s * body / 2, 0}, glm::vec3(2 * radius)), capSubdivisions);
    }
}

// One-sided: the inside point lies below, so the face looks towards +y.
void MeshBuilder::plane(MeshPart& part, const glm::mat4& m) {
    quad(part, m, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f},
         {0, -1, 0});
}

void MeshBuilder::wedge(MeshPart& part, const glm::mat4& m) {
    // A ramp rising towards +z: bottom, back wall, slope, two sides.
    const glm::vec3 a(-0.5f, -0.5f, -0.5f), b(0.5f, -0.5f, -0.5f), c(0.5f, -0.5f, 0.5f),
        d(-0.5f, -0.5f, 0.5f);
    const glm::vec3 e(-0.5f, 0.5f, 0.5f), f(0.5f, 0.5f, 0.5f);
    // The origin lies on the slope itself, where y equals z, and couldn't tell its two sides
    // apart, so a point below the slope is used.
    const glm::vec3 in(0, -0.2f, 0.2f);
    quad(part, m, a, b, c, d, in);
    quad(part, m, d, c, f, e, in);
    quad(part, m, a, b, f, e, in);
    tri(part, m, a, d, e, in);
    tri(part, m, b, c, f, in);
}

bool MeshBuilder::isKnown(const std::string& name) {
    // Keep this in step with the names build tests. "cube" and "box" have no branch there and get
    // their shape from the final else.
    static const char* prims[] = {"box",   "cube", "cylinder", "sphere", "capsule",
                                  "plane", "quad", "cone",     "wedge"};
    for (auto* p : prims)
        if (name == p) return true;
    return models().count(name) != 0;
}

MeshGeometry MeshBuilder::build(const std::string& name, const glm::vec3& size) {
    Model model;
    const glm::mat4 s = glm::scale(glm::mat4(1.f), size);
    auto it = models().find(name);
    if (it != models().end()) {
        it->second(model);
        // Models are scaled after their winding was settled, so this relies on positive sizes.
        // Primitives take the size through the matrix s instead, before tri chooses the winding.
        for (auto& p : model.parts)
            for (auto& v : p.positions) v *= size;
    } else {
        MeshPart& part = model.part(0, {0.72f, 0.72f, 0.7f});
        if (name == "cylinder") cylinder(part, s, 16);
        // Small ones get fewer faces: a walker's head or sleeve is a few pixels
        // across, and a crowd's triangles are much of a frame's vertex work.
        else if (name == "sphere")
            sphere(part, s, std::max({size.x, size.y, size.z}) < 0.5f ? 1 : 2);
        else if (name == "capsule") {
            // The smaller of the two widths sets the radius, so the section stays round. Size
            // enters through radius and height, hence the identity matrix. A size of {0.3, 1, 0.4}
            // gives radius 0.15 and the coarse version.
            const float radius = std::min(size.x, size.z) / 2;
            const bool small = radius < 0.2f;
            capsule(part, glm::mat4(1.f), radius, size.y, small ? 8 : 12, small ? 0 : 1);
        } else if (name == "plane" || name == "quad")
            plane(part, s);
        else if (name == "cone")
            cone(part, s, 16);
        else if (name == "wedge")
            wedge(part, s);
        else
            box(part, s);
    }
    MeshGeometry g;
    for (auto& p : model.parts)
        if (!p.positions.empty()) g.parts.push_back(std::move(p));
    bool first = true;
    for (auto& p : g.parts)
        for (auto& v : p.positions) {
            // The first vertex starts the bounds; starting from the zero defaults would always
            // draw the origin into them.
            g.boundsMin = first ? v : glm::min(g.boundsMin, v);
            g.boundsMax = first ? v : glm::max(g.boundsMax, v);
            first = false;
        }
    return g;
}

}  // namespace busline
