/*
 * Keeps a road network as flat arrays and answers shortest-path and nearest-place queries on it.
 * build() turns an edge list into sorted neighbour ranges, with an entry for each direction of
 * travel, and sizes the search scratch to match; buildFromScene() gathers its input from the
 * scene's nodes. Both path searches run through one A* template, over nodes for findPath() and
 * over directed edges for findPathAhead(), and leave the length in lastLength_. They write that
 * and their scratch although const, so searches on one graph must not run at the same time.
 */
#include "platform/nav/RoadGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "platform/Scene.h"
#include "platform/nav/RouteGuide.h"

namespace busline {

void RoadGraph::clear() {
    positions_.clear();
    // The single 0 keeps the rule that there is one offset more than there are nodes.
    offsets_.assign(1, 0);
    targets_.clear();
    sources_.clear();
    costs_.clear();
    nodeSearch_ = {};
    arrivalSearch_ = {};
}

void RoadGraph::Frontier::resize(size_t states) {
    g.assign(states, 0.f);
    cameFrom.assign(states, -1);
    stamp.assign(states, 0);
    closed.assign(states, 0);
    open.reserve(states);
}

void RoadGraph::Frontier::begin() {
    // Raising the number puts the stamps of earlier searches out of date at once, so a search
    // starts without clearing arrays as large as the graph.
    if (++search == 0) {  // stamp wrapped: forget every old stamp
        std::fill(stamp.begin(), stamp.end(), 0);
        std::fill(closed.begin(), closed.end(), 0);
        search = 1;
    }
    open.clear();
}

namespace {

// Min-heap on the estimate; stale entries are skipped when popped.
struct LaterInHeap {
    bool operator()(const std::pair<float, int>& a, const std::pair<float, int>& b) const {
        return a.first > b.first;
    }
};

// A* over numbered states in a frontier's scratch, from the given first
// states (distinct, each with its cost): `expand(state, cost, offer)` offers
// the states that follow one, `estimate(state)` is the heuristic. Returns the
// first goal state taken from the open list (with a consistent heuristic, the
// cheapest), -1 when none is reachable. One template for every kind of
// search, with a single place that offers a state, so that it inlines.
template <class Frontier, class Expand, class Estimate, class IsGoal>
int aStar(Frontier& f, std::span<const std::pair<uint32_t, float>> first, const Expand& expand,
          const Estimate& estimate, const IsGoal& isGoal) {
    f.begin();
    for (auto [state, cost] : first) {
        f.stamp[state] = f.search;
        f.g[state] = cost;
        f.cameFrom[state] = -1;
        f.open.emplace_back(cost + estimate(state), int(state));
    }
    std::make_heap(f.open.begin(), f.open.end(), LaterInHeap{});
    auto offer = [&](uint32_t state, float cost, int previous) {
        // A state not yet stamped holds the cost of some earlier search; infinity lets the first
        // offer win.
        if (f.stamp[state] != f.search) {
            f.stamp[state] = f.search;
            f.g[state] = std::numeric_limits<float>::infinity();
        }
        if (f.closed[state] == f.search || !(cost < f.g[state])) return;
        f.g[state] = cost;
        f.cameFrom[state] = previous;
        // A cheaper way to an open state adds a second heap entry instead of changing the first;
        // the lower one is popped first and closes the state.
        f.open.emplace_back(cost + estimate(state), int(state));
        std::push_heap(f.open.begin(), f.open.end(), LaterInHeap{});
    };
    while (!f.open.empty()) {
        std::pop_heap(f.open.begin(), f.open.end(), LaterInHeap{});
        const uint32_t cur = uint32_t(f.open.back().second);
        f.open.pop_back();
        if (f.closed[cur] == f.search) continue;
        f.closed[cur] = f.search;
        // Tested on leaving the heap, not when offered, since a cheaper way to the goal may still
        // be open.
        if (isGoal(cur)) return int(cur);
        expand(cur, f.g[cur], offer);
    }
    return -1;
}

}  // namespace

void RoadGraph::build(const std::vector<glm::vec3>& positions,
                      const std::vector<std::pair<int, int>>& edges) {
    clear();
    positions_ = positions;
    const size_t n = positions_.size();
    std::vector<std::vector<uint32_t>> adjacent(n);
    for (auto [a, b] : edges) {
        // Edges are entered both ways; a loop on one node or an index out of range is dropped.
        // Duplicates, such as from two nodes that link each other, go after the sort.
        if (a == b || a < 0 || b < 0 || size_t(a) >= n || size_t(b) >= n) continue;
        adjacent[size_t(a)].push_back(uint32_t(b));
        adjacent[size_t(b)].push_back(uint32_t(a));
    }
    offsets_.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        auto& list = adjacent[i];
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        // The neighbours of node i lie in targets_ from offsets_[i] up to offsets_[i + 1]. If node
        // 0 joins 1 and 2, offsets_ is 0, 2, 3, 4 and targets_ is 1, 2, 0, 0.
        offsets_[i + 1] = offsets_[i] + uint32_t(list.size());
        for (uint32_t t : list) {
            targets_.push_back(t);
            // The searches estimate by straight distance, so a cost below that could make them
            // miss the shortest path.
            costs_.push_back(glm::distance(positions_[i], positions_[t]));
        }
    }
    sources_.resize(targets_.size());
    for (size_t i = 0; i < n; ++i)
        std::fill(sources_.begin() + offsets_[i], sources_.begin() + offsets_[i + 1], uint32_t(i));
    nodeSearch_.resize(n);
    // findPathAhead() numbers its states by position in targets_, one for each direction of an
    // edge.
    arrivalSearch_.resize(targets_.size());
}

void RoadGraph::buildFromScene(const Scene& scene) {
    std::vector<glm::vec3> positions;
    std::unordered_map<const SceneObject*, int> index;
    const auto nodes = scene.componentsOfType<RoadNode>();
    for (RoadNode* node : nodes) {
        if (!node->isActiveAndEnabled()) continue;
        const SceneObject* o = &node->gameObject();
        if (index.count(o)) continue;  // two RoadNodes on one object are one node
        index[o] = int(positions.size());
        positions.push_back(o->position());
    }
    std::vector<std::pair<int, int>> edges;
    for (RoadNode* node : nodes) {
        auto from = index.find(&node->gameObject());
        if (from == index.end()) continue;
        // A link that is empty or leads to an object without an active node finds no index and is
        // dropped.
        for (auto& link : node->links)
            if (auto to = index.find(link.get()); to != index.end())
                edges.emplace_back(from->second, to->second);
    }
    build(positions, edges);
}

uint64_t RoadGraph::sceneSignature(const Scene& scene) {
    // FNV-1a over what the graph is made of; a moved, added, removed or
    // relinked node changes it.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (RoadNode* node : scene.componentsOfType<RoadNode>()) {
        const SceneObject& o = node->gameObject();
        mix(o.id());
        mix(node->isActiveAndEnabled() ? 1 : 2);
        // A parent's move changes the world position without touching the
        // node's own transform, so hash the position itself.
        const glm::vec3 p = o.position();
        for (int i = 0; i < 3; ++i) {
            uint32_t bits;
            static_assert(sizeof(bits) == sizeof(float));
            std::memcpy(&bits, &p[i], sizeof bits);
            mix(bits);
        }
        // The count separates one node's links from what follows; an empty link is hashed as 0, so
        // it still holds its place.
        mix(node->links.size());
        for (auto& link : node->links) mix(link ? link->id() : 0);
    }
    return h;
}

std::span<const uint32_t> RoadGraph::neighbours(int node) const {
    if (node < 0 || size_t(node) >= positions_.size()) return {};
    // The view points into targets_, so the next build() or clear() invalidates it.
    return {targets_.data() + offsets_[size_t(node)], targets_.data() + offsets_[size_t(node) + 1]};
}

RoadGraph::EdgePoint RoadGraph::nearestEdge(const glm::vec3& p) const {
    EdgePoint best;
    best.distance = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < positions_.size(); ++i)
        for (uint32_t e = offsets_[i]; e < offsets_[i + 1]; ++e) {
            const uint32_t j = targets_[e];
            if (j < i) continue;  // each edge once, from its lower end
            const glm::vec3 a = positions_[i], ab = positions_[j] - a;
            const float len2 = glm::dot(ab, ab);
            const float t = len2 > 1e-8f ? std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
            const glm::vec3 on = a + ab * t;
            const float d = glm::distance(p, on);
            if (d < best.distance) best = {int(i), int(j), t, on, d};
        }
    // No edge was found, which a negative `a` marks, so the infinity used for comparing is not
    // handed out.
    if (best.a < 0) best.distance = 0.f;
    return best;
}

std::vector<int> RoadGraph::findPathAhead(int cameFrom, int from, int to) const {
    lastLength_ = 0.f;
    const size_t n = positions_.size();
    if (from < 0 || to < 0 || size_t(from) >= n || size_t(to) >= n) return {};
    if (from == to) return {from};
    // A state is an arrival along an edge, at the node it leads to: turning
    // back is then a rule about two consecutive edges.
    const glm::vec3 goal = positions_[size_t(to)];
    std::vector<std::pair<uint32_t, float>> first;
    for (uint32_t e = offsets_[size_t(from)]; e < offsets_[size_t(from) + 1]; ++e)
        if (int(targets_[e]) != cameFrom) first.emplace_back(e, costs_[e]);
    const Frontier& f = arrivalSearch_;
    const int reached = aStar(
        arrivalSearch_, first,
        [&](uint32_t arrival, float cost, auto& offer) {
            const uint32_t at = targets_[arrival], back = sources_[arrival];
            // Skipping the edge back to where this arrival came from rules out turning round, even
            // at a dead end. A route may thus pass one node twice, say round a block, which one
            // state per node could not express.
            for (uint32_t e = offsets_[at]; e < offsets_[at + 1]; ++e)
                if (targets_[e] != back) offer(e, cost + costs_[e], int(arrival));
        },
        [&](uint32_t e) { return glm::distance(positions_[targets_[e]], goal); },
        [&](uint32_t e) { return targets_[e] == uint32_t(to); });
    if (reached < 0) return {};
    std::vector<int> path;
    // Each state gives only the node it leads to: for the route 0, 1, 2 the walk yields 2 and 1,
    // and the start is added after it.
    for (int e = reached; e != -1; e = f.cameFrom[size_t(e)])
        path.push_back(int(targets_[size_t(e)]));
    path.push_back(from);
    std::reverse(path.begin(), path.end());
    lastLength_ = f.g[size_t(reached)];
    return path;
}

int RoadGraph::nearest(const glm::vec3& p) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < positions_.size(); ++i) {
        const glm::vec3 d = positions_[i] - p;
        // Squared distances order the same as true ones and save the root; of equals the lowest
        // index stays, and an empty graph gives -1.
        const float d2 = glm::dot(d, d);
        if (d2 < bestD) bestD = d2, best = int(i);
    }
    return best;
}

std::vector<int> RoadGraph::findPath(int from, int to) const {
    lastLength_ = 0.f;
    const size_t n = positions_.size();
    if (from < 0 || to < 0 || size_t(from) >= n || size_t(to) >= n) return {};
    if (from == to) return {from};
    const glm::vec3 goal = positions_[size_t(to)];
    const Frontier& f = nodeSearch_;
    const std::pair<uint32_t, float> first{uint32_t(from), 0.f};
    const int reached = aStar(
        nodeSearch_, {&first, 1},
        [&](uint32_t node, float cost, auto& offer) {
            for (uint32_t e = offsets_[node]; e < offsets_[node + 1]; ++e)
                offer(targets_[e], cost + costs_[e], int(node));
        },
        [&](uint32_t node) { return glm::distance(positions_[node], goal); },
        [&](uint32_t node) { return node == uint32_t(to); });
    // An unreachable goal and from == to both leave a length of 0; only the empty path tells the
    // first from the second.
    if (reached < 0) return {};
    std::vector<int> path;
    // The start was seeded with -1 as its predecessor, which ends this walk.
    for (int i = to; i != -1; i = f.cameFrom[size_t(i)]) path.push_back(i);
    std::reverse(path.begin(), path.end());
    lastLength_ = f.g[size_t(to)];
    return path;
}

}  // namespace busline
