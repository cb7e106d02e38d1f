/*
 * Builds models as plain lists of triangles, three positions each with no shared vertices. The
 * primitives create their corners around the origin and pass them through tri(), which applies the
 * caller's matrix and settles the winding. ModelParts collects the triangles by slot, colour and
 * glow; geometry() comes last, as it scales the parts, moves them out with their bounds and leaves
 * the collection empty.
 */
#include "platform/graphics/MeshGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

namespace busline {

namespace {
constexpr float kTau = 6.2831853f;

// The fourth coordinate is 1 so that the matrix's translation counts.
glm::vec3 apply(const glm::mat4& m, const glm::vec3& p) {
    return glm::vec3(m * glm::vec4(p, 1.f));
}

// Appends a triangle wound counter-clockwise as seen from outside, "outside"
// being away from `inside` (every shape here is convex).
void tri(MeshPart& part, const glm::mat4& m, glm::vec3 a, glm::vec3 b, glm::vec3 c,
         glm::vec3 inside) {
    // Transformed before the winding is tested, so a matrix that mirrors the shape still gives
    // faces that look outwards.
    a = apply(m, a), b = apply(m, b), c = apply(m, c);
    const glm::vec3 in = apply(m, inside);
    const glm::vec3 n = glm::cross(b - a, c - a);
    // A negative product means the normal points towards the inside. With a (0,0,1), b (0,1,1), c
    // (1,0,1) and the inside at the origin, the normal is (0,0,-1) and the product -1, so b and c
    // change places and the face looks towards +z.
    if (glm::dot(n, (a + b + c) / 3.f - in) < 0) std::swap(b, c);
    part.positions.insert(part.positions.end(), {a, b, c});
}

// Split along a-c, so the corners must follow the outline in either direction; a crossing order
// would give overlapping triangles.
void quad(MeshPart& part, const glm::mat4& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
          glm::vec3 inside) {
    tri(part, m, a, b, c, inside);
    tri(part, m, a, c, d, inside);
}

}  // namespace

size_t MeshGeometry::triangleCount() const {
    size_t n = 0;
    for (auto& p : parts) n += p.positions.size() / 3;
    return n;
}

namespace primitive {

void box(MeshPart& part, const glm::mat4& m) {
    const glm::vec3 o(0.f);
    // Each bit of the corner number picks a side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
    // (binary 101) is (0.5, -0.5, 0.5).
    auto v = [](int i) {
        return glm::vec3((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    };
    // Corners are listed around each face, hence 0, 1, 3, 2 and not 0, 1, 2, 3. The direction is
    // free, as tri() corrects it.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (auto& f : faces) quad(part, m, v(f[0]), v(f[1]), v(f[2]), v(f[3]), o);
}

// Diameter and height are 1, along y. Each segment adds two side triangles and one for each end,
// so 12 segments make 48 triangles.
void cylinder(MeshPart& part, const glm::mat4& m, int segments) {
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

void cone(MeshPart& part, const glm::mat4& m, int segments) {
    const glm::vec3 o(0.f), apex(0, 0.5f, 0), bottom(0, -0.5f, 0);
    for (int i = 0; i < segments; ++i) {
        const float a0 = kTau * i / segments, a1 = kTau * (i + 1) / segments;
        const glm::vec3 p0(0.5f * std::sin(a0), -0.5f, 0.5f * std::cos(a0)),
            p1(0.5f * std::sin(a1), -0.5f, 0.5f * std::cos(a1));
        // One side and one base triangle per segment: 24 for 12 segments.
        tri(part, m, p0, p1, apex, o);
        tri(part, m, bottom, p1, p0, o);
    }
}

void sphere(MeshPart& part, const glm::mat4& m, int subdivisions) {
    // The golden ratio places the 12 corners of a regular icosahedron. Each subdivision turns a
    // face into four, so the count goes 20, 80, 320.
    const float t = (1.f + std::sqrt(5.f)) / 2.f;
    std::vector<glm::vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> f = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (auto& p : v) p = glm::normalize(p);
    for (int s = 0; s < subdivisions; ++s) {
        std::vector<std::array<int, 3>> next;
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            // Two neighbouring faces name their common edge in opposite directions; ordering the
            // pair gives both the same key, so the midpoint is created once.
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            // Normalising pushes the midpoint out onto the sphere; without it the subdivided faces
            // would stay flat. Vertices are only appended, so the indices already in use remain
            // right.
            v.push_back(glm::normalize(v[size_t(a)] + v[size_t(b)]));
            return mid[key] = int(v.size() - 1);
        };
        for (auto& tr : f) {
            const int a = midpoint(tr[0], tr[1]), b = midpoint(tr[1], tr[2]),
                      c = midpoint(tr[2], tr[0]);
            next.push_back({tr[0], a, c});
            next.push_back({tr[1], b, a});
            next.push_back({tr[2], c, b});
            next.push_back({a, b, c});
        }
        f = std::move(next);
    }
    // The corners lie at radius 1 up to here; halving them fits the sphere to the unit cube.
    for (auto& tr : f)
        tri(part, m, v[size_t(tr[0])] * 0.5f, v[size_t(tr[1])] * 0.5f, v[size_t(tr[2])] * 0.5f,
            glm::vec3(0.f));
}

void capsule(MeshPart& part, const glm::mat4& m, float radius, float height, int segments,
             int capSubdivisions) {
    // Radius and height are final measures, caps included. Radius 0.5 and height 2 leave a body of
    // 1 with spheres centred at y -0.5 and 0.5, so the ends reach -1 and 1. A height below the
    // diameter gives a body of 0, and the result is as tall as the diameter.
    const float body = std::max(0.f, height - 2 * radius);
    cylinder(part, m * place({0, 0, 0}, {2 * radius, body, 2 * radius}), segments);
    for (float s : {-1.f, 1.f}) {
        // Half spheres would need their own inside point; a whole sphere at each
        // end hidden in the body reads the same at this polygon count.
        sphere(part, m * place({0, s * body / 2, 0}, glm::vec3(2 * radius)), capSubdivisions);
    }
}

// A single face at y = 0, visible from above: the inside point lies below it.
void plane(MeshPart& part, const glm::mat4& m) {
    quad(part, m, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f},
         {0, -1, 0});
}

void wedge(MeshPart& part, const glm::mat4& m) {
    // A ramp rising towards +z: bottom, back wall, slope, two sides.
    const glm::vec3 a(-0.5f, -0.5f, -0.5f), b(0.5f, -0.5f, -0.5f), c(0.5f, -0.5f, 0.5f),
        d(-0.5f, -0.5f, 0.5f);
    const glm::vec3 e(-0.5f, 0.5f, 0.5f), f(0.5f, 0.5f, 0.5f);
    // The origin cannot serve as the inside point here: it lies on the slope, where y equals z,
    // and the winding test would have no sign to go by.
    const glm::vec3 in(0, -0.2f, 0.2f);
    quad(part, m, a, b, c, d, in);
    quad(part, m, d, c, f, e, in);
    quad(part, m, a, b, f, e, in);
    tri(part, m, a, d, e, in);
    tri(part, m, b, c, f, in);
}

// A point meets these steps in reverse: scaled along the shape's own axes, turned about z, x and
// y, then moved. With a y size of 2 and a y position of 3, a top at 0.5 goes to 1 and then to 4.
glm::mat4 place(glm::vec3 pos, glm::vec3 size, glm::vec3 eulerDeg) {
    glm::mat4 m = glm::translate(glm::mat4(1.f), pos);
    if (eulerDeg.y != 0) m = glm::rotate(m, glm::radians(eulerDeg.y), glm::vec3(0, 1, 0));
    if (eulerDeg.x != 0) m = glm::rotate(m, glm::radians(eulerDeg.x), glm::vec3(1, 0, 0));
    if (eulerDeg.z != 0) m = glm::rotate(m, glm::radians(eulerDeg.z), glm::vec3(0, 0, 1));
    return glm::scale(m, size);
}

}  // namespace primitive

MeshPart& ModelParts::part(int slot, glm::vec3 color, float emissive) {
    for (auto& p : parts_)
        if (p.slot == slot && p.color == color && p.emissive == emissive) return p;
    // A deque does not move its elements when it grows at the end, which keeps the references
    // handed out earlier valid.
    parts_.push_back(MeshPart{slot, color, emissive, {}});
    return parts_.back();
}

// Consumes the parts: references from part() end here, and a second call returns empty geometry
// unless parts were added in between.
MeshGeometry ModelParts::geometry(const glm::vec3& size) {
    MeshGeometry g;
    for (auto& p : parts_) {
        if (p.positions.empty()) continue;
        for (auto& v : p.positions) v *= size;
        g.parts.push_back(std::move(p));
    }
    parts_.clear();
    // The first vertex sets both bounds. Starting from the zero defaults would stretch the box of
    // a model lying between y 1 and 3 down to 0.
    bool first = true;
    for (auto& p : g.parts)
        for (auto& v : p.positions) {
            g.boundsMin = first ? v : glm::min(g.boundsMin, v);
            g.boundsMax = first ? v : glm::max(g.boundsMax, v);
            first = false;
        }
    return g;
}

}  // namespace busline
