#pragma once
// The road network as flat arrays, built once from the scene's RoadNode
// components and searched with A*. Edge costs are straight-line distances, so
// the straight-line distance to the goal is an admissible heuristic.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace busline {

class Scene;

class RoadGraph {
public:
    // Nodes by index; edges are two-way whichever end lists them. Duplicate and
    // self links are dropped.
    void build(const std::vector<glm::vec3>& positions,
               const std::vector<std::pair<int, int>>& edges);
    // Every enabled RoadNode on a shown object, linked to the other such nodes
    // it lists; links to anything else are ignored.
    void buildFromScene(const Scene& scene);
    void clear();

    size_t nodeCount() const { return positions_.size(); }
    size_t edgeCount() const { return targets_.size() / 2; }
    const glm::vec3& position(int node) const { return positions_[size_t(node)]; }
    // -1 when the graph is empty.
    int nearest(const glm::vec3& p) const;
    // Node indices from `from` to `to`, both included; empty when unreachable.
    std::vector<int> findPath(int from, int to) const;
    // The same for a vehicle that cannot turn round in a street: it has just
    // come to `from` out of `cameFrom` (-1: from nowhere in particular), and
    // no step of the path goes straight back along the edge it arrived by.
    // The shortest such path; empty when there is none.
    std::vector<int> findPathAhead(int cameFrom, int from, int to) const;

    // The point of the network nearest to p: on the edge between nodes `a`
    // and `b` (a < b), `t` of the way from a. `a` is -1 when there are no edges.
    struct EdgePoint {
        int a = -1, b = -1;
        float t = 0.f;
        glm::vec3 point{0.f};
        float distance = 0.f;
    };
    EdgePoint nearestEdge(const glm::vec3& p) const;
    // The neighbours of a node.
    std::span<const uint32_t> neighbours(int node) const;
    // The cost of the last path found (sum of edge lengths).
    float lastPathLength() const { return lastLength_; }

    // A change signature of the scene's road nodes: count, links and transforms.
    static uint64_t sceneSignature(const Scene& scene);

private:
    // The open list and the per-state scratch of one kind of A* search (over
    // nodes, or over arrivals along edges), reused between queries and
    // stamped with the query's number so that nothing is cleared.
    struct Frontier {
        std::vector<float> g;
        std::vector<int> cameFrom;
        std::vector<uint32_t> stamp;   // seen in this query
        std::vector<uint32_t> closed;  // done in this query
        std::vector<std::pair<float, int>> open;
        uint32_t search = 0;

        void resize(size_t states);
        void begin();
    };

    std::vector<glm::vec3> positions_;
    std::vector<uint32_t> offsets_;  // CSR: edges of node i are [offsets_[i], offsets_[i+1])
    std::vector<uint32_t> targets_;
    std::vector<uint32_t> sources_;  // the node each CSR edge leaves from
    std::vector<float> costs_;
    mutable Frontier nodeSearch_;     // states: nodes
    mutable Frontier arrivalSearch_;  // states: edges by their CSR index, at the node they reach
    mutable float lastLength_ = 0.f;
};

}  // namespace busline
