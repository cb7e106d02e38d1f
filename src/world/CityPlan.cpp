/*
 * Builds the whole city from one seed. Street lines give nodes and blocks, blocks get their uses,
 * and a shuffled list of streets is then consumed through one shared cursor for the fuel stop, the
 * stops and the bus. Edges are written only after the stops are known, because a stop splits its
 * street in two. The shortest-path search over those edges then orders the stops and sets the
 * rewards, and the lanes come last. All draws come from one generator in sequence, so adding,
 * removing or reordering a draw changes everything laid out after it.
 */
#include "world/CityPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace busline {

uint64_t CityRandom::next() {
    // splitmix64: tiny, fast and good enough for laying out a city.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // Unsigned multiplication wraps modulo 2^64, which the mixing relies on.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float CityRandom::uniform(float lo, float hi) {
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53 into [0,
    // 1).
    const double u = double(next() >> 11) * (1.0 / 9007199254740992.0);
    return lo + float(u) * (hi - lo);
}

int CityRandom::range(int lo, int hi) {
    // An empty range returns without drawing, so it leaves the sequence where it was.
    if (hi <= lo) return lo;
    return lo + int(next() % uint64_t(hi - lo));
}

glm::vec3 CityPose::forward() const {
    const float r = glm::radians(yaw);
    return {std::sin(r), 0.f, std::cos(r)};
}

// Forward turned by a further 90 degrees of yaw: facing +z gives +x, facing +x gives -z.
glm::vec3 CityPose::right() const {
    const glm::vec3 f = forward();
    return {f.z, 0.f, -f.x};
}

// Returns one distance per node, infinity where no path leads. Edges count in both directions, and
// their length is the straight line between their nodes, so a bend measures as the sum of its
// chords.
std::vector<float> CityPlan::distancesFrom(int start) const {
    std::vector<std::vector<std::pair<int, float>>> adj(nodes.size());
    for (const CityEdge& e : edges) {
        const float d = glm::distance(nodes[size_t(e.a)].position, nodes[size_t(e.b)].position);
        adj[size_t(e.a)].push_back({e.b, d});
        adj[size_t(e.b)].push_back({e.a, d});
    }
    std::vector<float> dist(nodes.size(), std::numeric_limits<float>::infinity());
    // An invalid start leaves every node at infinity instead of failing.
    if (start < 0 || size_t(start) >= nodes.size()) return dist;
    using Item = std::pair<float, int>;
    // std::greater turns the queue into a min-heap, so the nearest open node comes out first.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    dist[size_t(start)] = 0.f;
    open.push({0.f, start});
    while (!open.empty()) {
        auto [d, n] = open.top();
        open.pop();
        // A node is pushed again whenever a shorter way to it turns up; the older, longer entries
        // stay in the queue and are dropped here.
        if (d > dist[size_t(n)]) continue;
        for (auto [m, w] : adj[size_t(n)])
            if (d + w < dist[size_t(m)]) {
                dist[size_t(m)] = d + w;
                open.push({d + w, m});
            }
    }
    return dist;
}

// Edges run both ways, so reaching every node from node 0 is enough. An empty plan counts as
// connected.
bool CityPlan::connected() const {
    if (nodes.empty()) return true;
    const auto d = distancesFrom(0);
    return std::all_of(d.begin(), d.end(), [](float v) { return std::isfinite(v); });
}

namespace {

constexpr float kStreetSpacing = 90.f;

// A straight street from a to b, b lying towards higher x or z. blockLeft is the block on the
// lower-coordinate side and blockRight the one on the higher side, whichever way traffic drives.
struct Segment {
    int a, b;
    bool ring;
    // The blocks on either side (-1: outside the city).
    int blockLeft = -1, blockRight = -1;
    // Set once the fuel stop, a stop or the bus has taken the street, so that no two of them share
    // one.
    bool used = false;
};

// The inverse of CityPose::forward(): (1, 0, 0) gives 90 degrees.
float yawOf(const glm::vec3& d) {
    return glm::degrees(std::atan2(d.x, d.z));
}

}  // namespace

CityPlan planCity(uint64_t seed, int pickCount, int dropCount, int streetLines) {
    // Four lines make 3 x 3 blocks, the smallest grid with an inner block for the lake; with
    // fewer, innerBlocks would be empty and indexing it would fail.
    const int lines = std::max(streetLines, 4);
    // Centres the grid on the origin: five lines give 45 * 4 = 180, so they run from -180 to 180.
    const float halfSize = kStreetSpacing * 0.5f * float(lines - 1);
    CityRandom rng(seed);
    CityPlan plan;
    plan.ringRadius = 26.f;

    // Street lines: the ring road at the edge, inner streets jittered so that
    // no two blocks are quite the same.
    for (int i = 0; i < lines; ++i) {
        const float base = -halfSize + 2.f * halfSize * float(i) / float(lines - 1);
        const bool outer = i == 0 || i == lines - 1;
        // Outer lines take no draw. Two jittered neighbours can close in by 20 m at most, from 90
        // m to 70 m.
        plan.xs.push_back(outer ? base : base + rng.uniform(-10.f, 10.f));
    }
    for (int j = 0; j < lines; ++j) {
        const float base = -halfSize + 2.f * halfSize * float(j) / float(lines - 1);
        const bool outer = j == 0 || j == lines - 1;
        plan.zs.push_back(outer ? base : base + rng.uniform(-10.f, 10.f));
    }

    auto addNode = [&](glm::vec3 p, bool junction) {
        plan.nodes.push_back({p, junction});
        return int(plan.nodes.size()) - 1;
    };
    auto isCorner = [lines](int i, int j) {
        return (i == 0 || i == lines - 1) && (j == 0 || j == lines - 1);
    };

    // Node index by line pair, at i * lines + j. Corners have no node of their own and get a
    // negative marker further down.
    std::vector<int> junction(lines * lines, -1);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < lines; ++j)
            if (!isCorner(i, j))
                junction[size_t(i * lines + j)] =
                    addNode({plan.xs[size_t(i)], 0.f, plan.zs[size_t(j)]}, true);
    // The inner grid runs on traffic lights.
    for (int i = 1; i < lines - 1; ++i)
        for (int j = 1; j < lines - 1; ++j)
            plan.nodes[size_t(junction[size_t(i * lines + j)])].signalled = true;

    // The ring road's four bends: arcs instead of square corners. Each corner
    // gives the node where the bend meets the vertical line and the one where
    // it meets the horizontal line.
    const float R = plan.ringRadius;
    std::vector<std::pair<int, int>> arcEnds(4);
    int corner = 0;
    std::vector<std::pair<int, int>> arcEdges;
    for (int ci : {0, lines - 1})
        for (int cj : {0, lines - 1}) {
            // sx and sz point from the corner into the city, so the arc's centre lies R inside
            // both ring lines.
            const float sx = ci == 0 ? 1.f : -1.f, sz = cj == 0 ? 1.f : -1.f;
            const glm::vec3 c(plan.xs[size_t(ci)] + sx * R, 0.f, plan.zs[size_t(cj)] + sz * R);
            constexpr int kSteps = 5;
            int prev = -1, first = -1;
            for (int k = 0; k <= kSteps; ++k) {
                const float t = glm::radians(90.f * float(k) / kSteps);
                // At k = 0 the point lies on the vertical line, at k = 5 on the horizontal one,
                // with 18 degrees between neighbours.
                const int n = addNode(
                    c + glm::vec3(-sx * R * std::cos(t), 0.f, -sz * R * std::sin(t)), false);
                if (prev >= 0) arcEdges.push_back({prev, n});
                if (k == 0) first = n;
                prev = n;
            }
            arcEnds[size_t(corner++)] = {first, prev};
            // Corners 0 to 3 are stored as -2 to -5, clear of node indices and of the initial -1;
            // the lookups below undo it with -2 - v.
            junction[size_t(ci * lines + cj)] = -2 - (corner - 1);  // marks the corner index
        }
    // Street ends must come from these two lookups: at a corner the vertical and the horizontal
    // street end at different nodes, one at each end of the bend.
    auto endOnVertical = [&](int i, int j) {
        const int v = junction[size_t(i * lines + j)];
        return v >= 0 ? v : arcEnds[size_t(-2 - v)].first;
    };
    auto endOnHorizontal = [&](int i, int j) {
        const int v = junction[size_t(i * lines + j)];
        return v >= 0 ? v : arcEnds[size_t(-2 - v)].second;
    };

    // Blocks: the ground between four streets.
    const float inset = CityPlan::kRoadWidth * 0.5f + CityPlan::kPavementWidth;
    // Row-major index: with five lines, block (1, 2) is 1 * 4 + 2 = 6. Division and remainder by
    // lines - 1 recover the pair.
    auto blockIndex = [lines](int i, int j) { return i * (lines - 1) + j; };
    for (int i = 0; i < lines - 1; ++i)
        for (int j = 0; j < lines - 1; ++j) {
            CityBlock b;
            // The inset is 4.5 + 3 = 7.5 m on each side, so streets 90 m apart leave 75 m of
            // ground. The y of these 2D corners is world z.
            b.min = {plan.xs[size_t(i)] + inset, plan.zs[size_t(j)] + inset};
            b.max = {plan.xs[size_t(i + 1)] - inset, plan.zs[size_t(j + 1)] - inset};
            plan.blocks.push_back(b);
        }

    // Straight segments between junctions, with the blocks beside them.
    std::vector<Segment> segments;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < lines - 1; ++j) {
            Segment s{endOnVertical(i, j), endOnVertical(i, j + 1), i == 0 || i == lines - 1};
            s.blockLeft = i > 0 ? blockIndex(i - 1, j) : -1;
            s.blockRight = i < lines - 1 ? blockIndex(i, j) : -1;
            segments.push_back(s);
        }
    for (int j = 0; j < lines; ++j)
        for (int i = 0; i < lines - 1; ++i) {
            Segment s{endOnHorizontal(i, j), endOnHorizontal(i + 1, j), j == 0 || j == lines - 1};
            s.blockLeft = j > 0 ? blockIndex(i, j - 1) : -1;
            s.blockRight = j < lines - 1 ? blockIndex(i, j) : -1;
            segments.push_back(s);
        }

    // The lake lies in a park away from the ring road; the fuel station in
    // another block, on one of its streets.
    auto isCornerBlock = [&](int b) {
        const int i = b / (lines - 1), j = b % (lines - 1);
        return (i == 0 || i == lines - 2) && (j == 0 || j == lines - 2);
    };
    std::vector<int> innerBlocks, edgeBlocks;
    for (int b = 0; b < int(plan.blocks.size()); ++b) {
        const int i = b / (lines - 1), j = b % (lines - 1);
        // Five lines give four inner, eight edge and four corner blocks. Corner blocks enter
        // neither list and so keep their default kind.
        if (i > 0 && i < lines - 2 && j > 0 && j < lines - 2)
            innerBlocks.push_back(b);
        else if (!isCornerBlock(b))
            edgeBlocks.push_back(b);
    }
    const int lakeBlock = innerBlocks[size_t(rng.range(0, int(innerBlocks.size())))];
    plan.blocks[size_t(lakeBlock)].kind = BlockKind::Park;
    plan.blocks[size_t(lakeBlock)].lake = true;
    {
        const CityBlock& b = plan.blocks[size_t(lakeBlock)];
        plan.lakeMin = b.min + glm::vec2(9.f);
        plan.lakeMax = b.max - glm::vec2(9.f);
    }
    int fuelBlock;
    do fuelBlock = edgeBlocks[size_t(rng.range(0, int(edgeBlocks.size())))];
    while (fuelBlock == lakeBlock);
    plan.blocks[size_t(fuelBlock)].kind = BlockKind::FuelStation;
    int parkBlock;
    // Draws again until the park differs from the fuel block. This can end because even the
    // smallest grid has four edge blocks.
    do parkBlock = edgeBlocks[size_t(rng.range(0, int(edgeBlocks.size())))];
    while (parkBlock == fuelBlock || parkBlock == lakeBlock);
    plan.blocks[size_t(parkBlock)].kind = BlockKind::Park;

    auto borders = [](const Segment& s, int b) { return s.blockLeft == b || s.blockRight == b; };
    std::vector<int> candidates;
    // Streets beside the lake are left out, so neither stops nor the fuel station are placed along
    // them.
    for (int s = 0; s < int(segments.size()); ++s)
        if (!borders(segments[size_t(s)], lakeBlock)) candidates.push_back(s);
    // Shuffle the candidates (Fisher-Yates on our own generator).
    for (int k = int(candidates.size()) - 1; k > 0; --k)
        std::swap(candidates[size_t(k)], candidates[size_t(rng.range(0, k + 1))]);

    // t runs from s.a to s.b even when reversed. Reversing turns the heading, and with it the side
    // that lateral, measured to the driver's right, falls on.
    auto poseOn = [&](const Segment& s, float t, bool reversed, float lateral) {
        const glm::vec3 a = plan.nodes[size_t(s.a)].position, b = plan.nodes[size_t(s.b)].position;
        CityPose p;
        const glm::vec3 dir = glm::normalize(reversed ? a - b : b - a);
        p.yaw = yawOf(dir);
        p.position = glm::mix(a, b, t) + p.right() * lateral;
        p.position.y = CityPlan::kPointHeight;
        return p;
    };

    // Fuel station: the first candidate street beside the fuel block, with the
    // station on the block's side of the road.
    size_t cursor = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        Segment& s = segments[size_t(candidates[k])];
        if (!borders(s, fuelBlock)) continue;
        const glm::vec3 a = plan.nodes[size_t(s.a)].position, b = plan.nodes[size_t(s.b)].position;
        const CityBlock& fb = plan.blocks[size_t(fuelBlock)];
        const glm::vec3 centre((fb.min.x + fb.max.x) * 0.5f, 0.f, (fb.min.y + fb.max.y) * 0.5f);
        // The forecourt lies off the carriageway, so buses passing by do not
        // drive into the refuelling stop.
        constexpr float kForecourt = CityPlan::kRoadWidth * 0.5f + CityPlan::kPavementWidth + 4.f;
        // The stop lies 4.5 + 3 + 4 = 11.5 m from the centre line.
        CityPose forward = poseOn(s, 0.5f, false, kForecourt);
        // A positive dot product means the block's centre is to the right of the a-to-b heading.
        // Otherwise driving the other way puts it on the right.
        const bool blockOnRight = glm::dot(centre - (a + b) * 0.5f, forward.right()) > 0.f;
        plan.fuelStop = blockOnRight ? forward : poseOn(s, 0.5f, true, kForecourt);
        s.used = true;
        // Moves the taken street to the front and steps past it; the one it displaces stays
        // available to the stops.
        std::swap(candidates[k], candidates[cursor]);
        ++cursor;
        break;
    }

    // Stops: one per street, in a random direction, a little off the middle.
    struct Pending {
        int segment;
        float t;
        bool reversed;
        bool pick;
    };
    std::vector<Pending> stops;
    for (; cursor < candidates.size() && int(stops.size()) < pickCount + dropCount; ++cursor) {
        Segment& s = segments[size_t(candidates[cursor])];
        if (s.used) continue;
        s.used = true;
        // Braced initialisers are evaluated left to right, so the position is drawn before the
        // direction. Kinds alternate, starting with a pick-up.
        stops.push_back({candidates[cursor], rng.uniform(0.42f, 0.58f), rng.chance(0.5f),
                         int(stops.size()) % 2 == 0});
    }
    // The bus starts on a street with no stop of its own.
    int busSegment = -1;
    for (; cursor < candidates.size(); ++cursor)
        if (!segments[size_t(candidates[cursor])].used) {
            busSegment = candidates[cursor];
            segments[size_t(busSegment)].used = true;
            break;
        }
    if (busSegment < 0) busSegment = 0;
    const bool busReversed = rng.chance(0.5f);
    // t counts from a, so 0.7 reversed and 0.3 forwards both leave 70% of the street ahead of the
    // bus.
    plan.busStart = poseOn(segments[size_t(busSegment)], busReversed ? 0.7f : 0.3f, busReversed,
                           CityPlan::kLaneOffset);

    // The final graph: each stop splits its street at a node of its own, so
    // that routes end at the stop rather than at the junction beyond it.
    for (auto [a, b] : arcEdges) plan.edges.push_back({a, b, true});
    // One slot per street is enough, since the used flag allows a street a single stop.
    std::vector<int> splitNode(segments.size(), -1);
    std::vector<CityStop> picks, drops;
    for (const Pending& p : stops) {
        const Segment& s = segments[size_t(p.segment)];
        CityStop stop;
        // The bus stands in its lane, 2.25 m right of the centre line, while the graph node sits
        // on the line itself.
        stop.pose = poseOn(s, p.t, p.reversed, CityPlan::kLaneOffset);
        glm::vec3 onLine =
            glm::mix(plan.nodes[size_t(s.a)].position, plan.nodes[size_t(s.b)].position, p.t);
        stop.node = splitNode[size_t(p.segment)] = addNode(onLine, false);
        (p.pick ? picks : drops).push_back(stop);
    }
    for (size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        if (splitNode[k] >= 0) {
            plan.edges.push_back({s.a, splitNode[k], s.ring});
            plan.edges.push_back({splitNode[k], s.b, s.ring});
        } else {
            plan.edges.push_back({s.a, s.b, s.ring});
        }
    }

    // The nearest pick point to the bus comes first; the preset first drop-off
    // is a fair drive from it; rewards grow with the drive from the stops.
    const Segment& bs = segments[size_t(busSegment)];
    // Distances start at the junction the bus faces, not at the bus.
    const int busAhead = busReversed ? bs.a : bs.b;
    // Needs the finished edges: before them the stop nodes would be unreachable.
    const auto fromBus = plan.distancesFrom(busAhead);
    std::stable_sort(picks.begin(), picks.end(), [&](const CityStop& x, const CityStop& y) {
        return fromBus[size_t(x.node)] < fromBus[size_t(y.node)];
    });
    std::vector<std::vector<float>> fromPick;
    for (const CityStop& p : picks) fromPick.push_back(plan.distancesFrom(p.node));
    for (CityStop& d : drops) {
        float sum = 0.f;
        for (auto& dist : fromPick) sum += dist[size_t(d.node)];
        const float mean = picks.empty() ? 0.f : sum / float(picks.size());
        // 10 more for each 30 m of mean drive: 310 m rounds to 10 steps and pays 160. Without
        // pick-ups it stays at 60.
        d.reward = 60 + 10 * int(std::lround(mean / 30.f));
    }
    if (!picks.empty() && !drops.empty()) {
        const auto& first = fromPick.front();
        size_t best = 0;
        float bestScore = std::numeric_limits<float>::infinity();
        for (size_t k = 0; k < drops.size(); ++k) {
            const float d = first[size_t(drops[k].node)];
            // The preferred drive is 220 m: of drops at 90, 250 and 400 m the second wins with a
            // score of 30. A tie keeps the earlier one.
            const float score = std::abs(d - 220.f);
            if (score < bestScore) bestScore = score, best = k;
        }
        // Brings the chosen drop to the front and keeps the others in order: A B C D with best = 2
        // becomes C A B D.
        std::rotate(drops.begin(), drops.begin() + long(best), drops.begin() + long(best) + 1);
    }
    plan.pickStops = std::move(picks);
    plan.dropStops = std::move(drops);
    // Must come last, as it works on the final nodes and edges.
    planLanes(plan, seed);
    return plan;
}

}  // namespace busline
