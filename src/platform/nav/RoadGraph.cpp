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
    offsets_.assign(1, 0);
    targets_.clear();
    costs_.clear();
    g_.clear();
    cameFrom_.clear();
    stamp_.clear();
    closed_.clear();
    search_ = 0;
    sources_.clear();
    edgeG_.clear();
    edgeCameFrom_.clear();
    edgeStamp_.clear();
    edgeClosed_.clear();
}

void RoadGraph::build(const std::vector<glm::vec3>& positions,
                      const std::vector<std::pair<int, int>>& edges) {
    clear();
    positions_ = positions;
    const size_t n = positions_.size();
    std::vector<std::vector<uint32_t>> adjacent(n);
    for (auto [a, b] : edges) {
        if (a == b || a < 0 || b < 0 || size_t(a) >= n || size_t(b) >= n) continue;
        adjacent[size_t(a)].push_back(uint32_t(b));
        adjacent[size_t(b)].push_back(uint32_t(a));
    }
    offsets_.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        auto& list = adjacent[i];
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        offsets_[i + 1] = offsets_[i] + uint32_t(list.size());
        for (uint32_t t : list) {
            targets_.push_back(t);
            costs_.push_back(glm::distance(positions_[i], positions_[t]));
        }
    }
    sources_.resize(targets_.size());
    for (size_t i = 0; i < n; ++i)
        std::fill(sources_.begin() + offsets_[i], sources_.begin() + offsets_[i + 1], uint32_t(i));
    g_.assign(n, 0.f);
    cameFrom_.assign(n, -1);
    stamp_.assign(n, 0);
    closed_.assign(n, 0);
    edgeG_.assign(targets_.size(), 0.f);
    edgeCameFrom_.assign(targets_.size(), -1);
    edgeStamp_.assign(targets_.size(), 0);
    edgeClosed_.assign(targets_.size(), 0);
    open_.reserve(std::max(n, targets_.size()));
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
        mix(node->links.size());
        for (auto& link : node->links) mix(link ? link->id() : 0);
    }
    return h;
}

void RoadGraph::nextSearch() const {
    if (++search_ == 0) {  // stamp wrapped: forget every old stamp
        std::fill(stamp_.begin(), stamp_.end(), 0);
        std::fill(edgeStamp_.begin(), edgeStamp_.end(), 0);
        search_ = 1;
    }
}

std::span<const uint32_t> RoadGraph::neighbours(int node) const {
    if (node < 0 || size_t(node) >= positions_.size()) return {};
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
    if (best.a < 0) best.distance = 0.f;
    return best;
}

std::vector<int> RoadGraph::findPathAhead(int cameFrom, int from, int to) const {
    lastLength_ = 0.f;
    const size_t n = positions_.size();
    if (from < 0 || to < 0 || size_t(from) >= n || size_t(to) >= n) return {};
    if (from == to) return {from};
    nextSearch();
    // A* over arrivals: an entry is an edge by its CSR index, reached at the
    // node it leads to. Turning back is then a rule about consecutive edges.
    const glm::vec3 goal = positions_[size_t(to)];
    auto h = [&](uint32_t node) { return glm::distance(positions_[node], goal); };
    auto touch = [&](uint32_t e) {
        if (edgeStamp_[e] != search_) {
            edgeStamp_[e] = search_;
            edgeG_[e] = std::numeric_limits<float>::infinity();
            edgeCameFrom_[e] = -1;
            edgeClosed_[e] = 0;
        }
    };
    auto cmp = [](const std::pair<float, int>& a, const std::pair<float, int>& b) {
        return a.first > b.first;
    };
    auto relax = [&](uint32_t e, float g, int previous) {
        touch(e);
        if (edgeClosed_[e] || !(g < edgeG_[e])) return;
        edgeG_[e] = g;
        edgeCameFrom_[e] = previous;
        open_.emplace_back(g + h(targets_[e]), int(e));
        std::push_heap(open_.begin(), open_.end(), cmp);
    };
    open_.clear();
    for (uint32_t e = offsets_[size_t(from)]; e < offsets_[size_t(from) + 1]; ++e)
        if (int(targets_[e]) != cameFrom) relax(e, costs_[e], -1);
    int reached = -1;
    while (!open_.empty()) {
        std::pop_heap(open_.begin(), open_.end(), cmp);
        const uint32_t cur = uint32_t(open_.back().second);
        open_.pop_back();
        if (edgeClosed_[cur]) continue;
        edgeClosed_[cur] = 1;
        const uint32_t at = targets_[cur];
        if (at == uint32_t(to)) {
            reached = int(cur);
            break;
        }
        const uint32_t back = sources_[cur];
        for (uint32_t e = offsets_[at]; e < offsets_[at + 1]; ++e)
            if (targets_[e] != back) relax(e, edgeG_[cur] + costs_[e], int(cur));
    }
    if (reached < 0) return {};
    std::vector<int> path;
    for (int e = reached; e != -1; e = edgeCameFrom_[size_t(e)])
        path.push_back(int(targets_[size_t(e)]));
    path.push_back(from);
    std::reverse(path.begin(), path.end());
    lastLength_ = edgeG_[size_t(reached)];
    return path;
}

int RoadGraph::nearest(const glm::vec3& p) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < positions_.size(); ++i) {
        const glm::vec3 d = positions_[i] - p;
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
    nextSearch();
    const glm::vec3 goal = positions_[size_t(to)];
    auto h = [&](uint32_t i) { return glm::distance(positions_[i], goal); };
    auto touch = [&](uint32_t i) {
        if (stamp_[i] != search_) {
            stamp_[i] = search_;
            g_[i] = std::numeric_limits<float>::infinity();
            cameFrom_[i] = -1;
            closed_[i] = 0;
        }
    };
    // Min-heap on f = g + h; stale entries are skipped when popped.
    auto cmp = [](const std::pair<float, int>& a, const std::pair<float, int>& b) {
        return a.first > b.first;
    };
    open_.clear();
    touch(uint32_t(from));
    g_[size_t(from)] = 0.f;
    open_.emplace_back(h(uint32_t(from)), from);
    while (!open_.empty()) {
        std::pop_heap(open_.begin(), open_.end(), cmp);
        const uint32_t cur = uint32_t(open_.back().second);
        open_.pop_back();
        if (closed_[cur]) continue;
        closed_[cur] = 1;
        if (cur == uint32_t(to)) break;
        const float gc = g_[cur];
        for (uint32_t e = offsets_[cur]; e < offsets_[cur + 1]; ++e) {
            const uint32_t next = targets_[e];
            touch(next);
            if (closed_[next]) continue;
            const float g = gc + costs_[e];
            if (g < g_[next]) {
                g_[next] = g;
                cameFrom_[next] = int(cur);
                open_.emplace_back(g + h(next), int(next));
                std::push_heap(open_.begin(), open_.end(), cmp);
            }
        }
    }
    if (stamp_[size_t(to)] != search_ || !closed_[size_t(to)]) return {};
    std::vector<int> path;
    for (int i = to; i != -1; i = cameFrom_[size_t(i)]) path.push_back(i);
    std::reverse(path.begin(), path.end());
    lastLength_ = g_[size_t(to)];
    return path;
}

}  // namespace busline
