// The traffic layer of the city plan: lanes, turns, stop lines, crossings,
// lights and speed limits, laid over the street graph.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/Polyline.h"
#include "world/CityPlan.h"

namespace busline {

namespace {

// One road end as seen from a junction. A road that loops back to the junction it left contributes
// two arms there, and atStart tells them apart.
struct Arm {
    int road = -1;
    bool atStart = false;  // the road begins here
    glm::vec3 direction{0.f};
};

// Zero along +z and growing towards +x, within -pi to pi, so arms sorted by it begin just past the
// -z direction.
float yawOf(const glm::vec3& d) {
    return std::atan2(d.x, d.z);
}

// Where the tangent lines out of p (along h) and into q (along g) meet, as
// the distances along each; false when they are parallel or meet behind.
bool tangentMeet(const glm::vec3& p, const glm::vec3& h, const glm::vec3& q, const glm::vec3& g,
                 float& tp, float& tq) {
    // h tp + g tq = q - p, on the ground.
    const float det = h.x * g.z - g.x * h.z;
    // For unit headings det is the sine of the angle between them, so this rejects near-parallel
    // lines before the divisions. On this path tp and tq keep the caller's values.
    if (std::abs(det) < 1e-4f) return false;
    const glm::vec3 d = q - p;
    // Cramer's rule on the two ground equations. With p at the origin heading +z, and q at (5, 0,
    // 5) heading +x, both distances come out as 5.
    tp = (d.x * g.z - g.x * d.z) / det;
    tq = (h.x * d.z - d.x * h.z) / det;
    return tp > 0.f && tq > 0.f;
}

std::vector<glm::vec3> turnPoints(const glm::vec3& p0, const glm::vec3& hIn, const glm::vec3& p3,
                                  const glm::vec3& hOut, CityTurn turn) {
    if (turn == CityTurn::UTurn) {
        // A cubic with both handles k long bulges by 3/4 of k at its middle. Lane ends 6 apart
        // give k = 4 and a bulge of 3, the radius of the half circle.
        const float k = glm::distance(p0, p3) * (2.f / 3.f);  // 4/3 of the radius
        return cubicBezierPoints(p0, p0 + hIn * k, p3 - hOut * k, p3, 16);
    }
    float tp = 0.f, tq = 0.f;
    // Left and right turns whose tangents do not meet ahead also land here, because the arc
    // formula below needs both distances positive.
    if (turn == CityTurn::Straight || !tangentMeet(p0, hIn, p3, hOut, tp, tq)) {
        // Below 0.02 radians, about one degree, two points are enough.
        if (std::abs(turnAngle(hIn, hOut)) < 0.02f) return {p0, p3};
        const float k = glm::distance(p0, p3) / 3.f;
        return cubicBezierPoints(p0, p0 + hIn * k, p3 - hOut * k, p3, 8);
    }
    // Control points at the distance that makes a circular arc of the turn.
    const float phi = std::abs(turnAngle(hIn, hOut));
    // An arc's handle is 4/3 tan(phi/4) radii long and its tangent tan(phi/2) radii, so the
    // quotient is the share of the tangent to use. A right angle gives about 0.55, so a corner 10
    // away gets handles of 5.5. With unequal tp and tq the curve is no longer circular, but it
    // still leaves and arrives along the lanes.
    const float ratio = (4.f / 3.f) * std::tan(phi / 4.f) / std::tan(phi / 2.f);
    return cubicBezierPoints(p0, p0 + hIn * (tp * ratio), p3 - hOut * (tq * ratio), p3, 12);
}

}  // namespace

void planLanes(CityPlan& plan, uint64_t seed) {
    // The generator is drawn from once for each road off the ring and then once for each signal.
    // An added or reordered draw changes the speed limits or signal offsets that follow for the
    // same seed.
    CityRandom rng(seed ^ 0x7AFF1C5EEDull);
    plan.roads.clear();
    plan.lanes.clear();
    plan.connectors.clear();
    plan.approaches.clear();
    plan.crossings.clear();
    plan.signals.clear();
    plan.junctions.clear();
    // Nodes that are only bends in a road, or have no edges, keep -1, so look up only junction
    // nodes without a check.
    plan.junctionOfNode.assign(plan.nodes.size(), -1);

    const size_t n = plan.nodes.size();
    std::vector<std::vector<int>> incident(n);
    for (int e = 0; e < int(plan.edges.size()); ++e) {
        const CityEdge& edge = plan.edges[size_t(e)];
        // A self-loop would count twice at its node and upset the test for two links below.
        if (edge.a == edge.b) continue;
        incident[size_t(edge.a)].push_back(e);
        incident[size_t(edge.b)].push_back(e);
    }
    // An unmarked node with exactly two edges is a bend that a road runs through. A dead end, a
    // fork or a marked node ends the road.
    auto isJunction = [&](int node) {
        return !incident[size_t(node)].empty() &&
               (plan.nodes[size_t(node)].junction || incident[size_t(node)].size() != 2);
    };
    for (int node = 0; node < int(n); ++node)
        if (isJunction(node)) {
            plan.junctionOfNode[size_t(node)] = int(plan.junctions.size());
            CityJunction j;
            j.node = node;
            plan.junctions.push_back(j);
        }

    // Roads: chains of edges from junction to junction.
    std::vector<bool> walked(plan.edges.size(), false);
    // Chains start only at junctions, and the walked flags stop a road from being built again from
    // its far end. A closed loop without a junction gets no road.
    for (const CityJunction& j : plan.junctions)
        for (int first : incident[size_t(j.node)]) {
            if (walked[size_t(first)]) continue;
            CityRoad road;
            road.nodes.push_back(j.node);
            // The first edge decides for the whole chain, including its speed limit and its part
            // in the junction rules.
            road.ring = plan.edges[size_t(first)].ring;
            int edge = first, at = j.node;
            while (true) {
                walked[size_t(edge)] = true;
                const CityEdge& e = plan.edges[size_t(edge)];
                at = e.a == at ? e.b : e.a;
                road.nodes.push_back(at);
                if (isJunction(at)) break;
                const auto& links = incident[size_t(at)];
                // A node that is not a junction has exactly two links, so the way on is the one
                // not just used. Comparing edges rather than nodes also works when two edges join
                // the same pair of nodes.
                edge = links[0] == edge ? links[1] : links[0];
            }
            road.speedLimit = road.ring          ? CityPlan::kRingSpeedLimit
                              : rng.chance(0.3f) ? 40.f
                                                 : 50.f;
            plan.roads.push_back(road);
        }

    // Arms of each junction, by increasing yaw.
    std::vector<std::vector<Arm>> arms(plan.junctions.size());
    for (int r = 0; r < int(plan.roads.size()); ++r) {
        const CityRoad& road = plan.roads[size_t(r)];
        const auto& ns = road.nodes;
        for (bool atStart : {true, false}) {
            const int node = atStart ? ns.front() : ns.back();
            // The neighbouring node, not the road's far end, so a bent road's arm points the way
            // it really leaves the junction.
            const int next = atStart ? ns[1] : ns[ns.size() - 2];
            const glm::vec3 d =
                plan.nodes[size_t(next)].position - plan.nodes[size_t(node)].position;
            arms[size_t(plan.junctionOfNode[size_t(node)])].push_back(
                {r, atStart, glm::normalize(glm::vec3(d.x, 0.f, d.z))});
        }
    }
    // This order must be settled before the junction loop below: an arm's position here is also
    // its index in the junction's arms, exits and approaches, its crossing's arm and its bit in
    // the signal phases.
    for (auto& list : arms)
        std::stable_sort(list.begin(), list.end(), [](const Arm& a, const Arm& b) {
            return yawOf(a.direction) < yawOf(b.direction);
        });

    // Valid only for junction nodes, and only once the arms are filled in.
    auto setbackAt = [&](int node) {
        const int j = plan.junctionOfNode[size_t(node)];
        return arms[size_t(j)].size() == 1 ? CityPlan::kDeadEndSetback : CityPlan::kStopLineSetback;
    };

    // Two lanes a road, each trimmed back from the junctions at its ends.
    for (int r = 0; r < int(plan.roads.size()); ++r) {
        CityRoad& road = plan.roads[size_t(r)];
        std::vector<glm::vec3> centre;
        for (int node : road.nodes) centre.push_back(plan.nodes[size_t(node)].position);
        for (bool forward : {true, false}) {
            std::vector<glm::vec3> line = centre;
            // Reversing before the offset puts the return lane on the other side of the centre
            // line with the same offset value.
            if (!forward) std::reverse(line.begin(), line.end());
            line = offsetPoints(line, CityPlan::kLaneOffset);
            // Measured after the offset, since the trim distances run along this line and on a
            // bend the two lanes differ in length.
            const float length = Polyline(line).length();
            const int fromNode = forward ? road.nodes.front() : road.nodes.back();
            const int toNode = forward ? road.nodes.back() : road.nodes.front();
            // Short roads keep a stretch of lane between their junctions.
            const float scale =
                std::min(1.f, 0.4f * length / (setbackAt(fromNode) + setbackAt(toNode)));
            CityLane lane;
            lane.road = r;
            lane.from = plan.junctionOfNode[size_t(fromNode)];
            lane.to = plan.junctionOfNode[size_t(toNode)];
            lane.speedLimit = road.speedLimit;
            lane.points =
                slicePoints(line, setbackAt(fromNode) * scale, length - setbackAt(toNode) * scale);
            (forward ? road.forwardLane : road.backwardLane) = int(plan.lanes.size());
            plan.lanes.push_back(std::move(lane));
        }
    }

    for (int ji = 0; ji < int(plan.junctions.size()); ++ji) {
        CityJunction& junction = plan.junctions[size_t(ji)];
        const auto& list = arms[size_t(ji)];
        const glm::vec3 centre = plan.nodes[size_t(junction.node)].position;
        // Both flags are needed because a priority road exists only where ring and other roads
        // meet; a junction of ring roads alone has no side road to give way.
        bool anyRing = false, allRing = true;
        for (const Arm& arm : list) {
            const bool ring = plan.roads[size_t(arm.road)].ring;
            anyRing |= ring;
            allRing &= ring;
            junction.arms.push_back(arm.direction);
            const CityRoad& road = plan.roads[size_t(arm.road)];
            // The exit is the lane leaving along this arm: the forward one if the road begins
            // here, otherwise the backward one.
            junction.exits.push_back(arm.atStart ? road.forwardLane : road.backwardLane);
        }
        // The order of the tests matters: a dead end stays one even if its node is marked as
        // signalled, and signals override ring priority.
        if (list.size() == 1)
            junction.rule = JunctionRule::DeadEnd;
        else if (plan.nodes[size_t(junction.node)].signalled)
            junction.rule = JunctionRule::Signals;
        else if (anyRing && !allRing)
            junction.rule = JunctionRule::PriorityRoad;
        else
            junction.rule = JunctionRule::RightBeforeLeft;

        for (int a = 0; a < int(list.size()); ++a) {
            const CityRoad& road = plan.roads[size_t(list[size_t(a)].road)];
            // The opposite choice to the exits: this is the lane that arrives here.
            const int laneIndex = list[size_t(a)].atStart ? road.backwardLane : road.forwardLane;
            CityLane& lane = plan.lanes[size_t(laneIndex)];
            const Polyline line(lane.points);
            const glm::vec3 end = line.pointAt(line.length());
            const glm::vec3 right = rightOf(line.tangentAt(line.length()));
            CityApproach approach;
            approach.junction = ji;
            approach.lane = laneIndex;
            approach.arm = a;
            // The lane's end lies one lane offset right of the road's centre, so the stop line
            // runs from the centre line to the road's edge. For a road 8 wide with an offset of 2,
            // that is 2 to the left and 2 to the right.
            approach.stopLineInner = end - right * CityPlan::kLaneOffset;
            approach.stopLineOuter =
                end + right * (CityPlan::kRoadWidth * 0.5f - CityPlan::kLaneOffset);
            approach.priority = junction.rule == JunctionRule::PriorityRoad && road.ring;
            // Each lane ends at one arm of one junction, so this link is set once.
            lane.approach = int(plan.approaches.size());
            junction.approaches.push_back(lane.approach);
            plan.approaches.push_back(approach);
        }

        // Every turn but back the way it came, which only a dead end allows.
        for (int a = 0; a < int(list.size()); ++a) {
            // Approaches were added in arm order just above, so arm a finds its own here.
            const int inLane = plan.approaches[size_t(junction.approaches[size_t(a)])].lane;
            const Polyline in(plan.lanes[size_t(inLane)].points);
            const glm::vec3 p0 = in.pointAt(in.length()), hIn = in.tangentAt(in.length());
            for (int b = 0; b < int(list.size()); ++b) {
                if (a == b && list.size() > 1) continue;
                const int outLane = junction.exits[size_t(b)];
                const Polyline out(plan.lanes[size_t(outLane)].points);
                const glm::vec3 p3 = out.pointAt(0.f), hOut = out.tangentAt(0.f);
                // Positive angles turn right. A change of 30 degrees counts as straight, 90 as
                // right and -90 as left, while 170 between two different arms gets no connector.
                const float angle = turnAngle(hIn, hOut);
                CityTurn turn;
                if (a == b)
                    turn = CityTurn::UTurn;
                else if (std::abs(angle) > glm::radians(160.f))
                    continue;
                else if (std::abs(angle) < glm::radians(40.f))
                    turn = CityTurn::Straight;
                else
                    turn = angle > 0.f ? CityTurn::Right : CityTurn::Left;
                CityConnector c;
                c.junction = ji;
                c.from = inLane;
                c.to = outLane;
                c.turn = turn;
                c.points = turnPoints(p0, hIn, p3, hOut, turn);
                // The index is the size before the push, so both links must be recorded before the
                // connector is added.
                plan.lanes[size_t(inLane)].connectors.push_back(int(plan.connectors.size()));
                junction.connectors.push_back(int(plan.connectors.size()));
                plan.connectors.push_back(std::move(c));
            }
        }

        // Bends and dead ends get no crossings, so a signalled node with two arms has none either.
        if (list.size() >= 3)
            for (int a = 0; a < int(list.size()); ++a) {
                CityCrossing crossing;
                crossing.junction = ji;
                crossing.arm = a;
                crossing.centre = centre + list[size_t(a)].direction * CityPlan::kCrossingOffset;
                crossing.across = rightOf(list[size_t(a)].direction);
                // Centred on the road, this leaves 0.3 free at each edge.
                crossing.length = CityPlan::kRoadWidth - 0.6f;
                crossing.width = CityPlan::kCrossingWidth;
                crossing.signalled = junction.rule == JunctionRule::Signals;
                junction.crossings.push_back(int(plan.crossings.size()));
                plan.crossings.push_back(crossing);
            }

        if (junction.rule == JunctionRule::Signals) {
            // Opposite approaches share their green; turning traffic gives
            // way to the oncoming.
            CitySignal signal;
            signal.junction = ji;
            std::vector<bool> placed(list.size(), false);
            for (int a = 0; a < int(list.size()); ++a) {
                if (placed[size_t(a)]) continue;
                // Bit a stands for arm a, which limits a signalled junction to 32 arms. Four arms
                // at right angles give the phases 5 (arms 0 and 2) and 10 (arms 1 and 3); a T
                // leaves its stem a phase of its own.
                uint32_t phase = 1u << a;
                placed[size_t(a)] = true;
                // Earlier arms are already placed, so the search starts after a. A dot product
                // below -0.8 means more than about 143 degrees apart, and the break keeps a phase
                // to two arms.
                for (int b = a + 1; b < int(list.size()); ++b)
                    if (!placed[size_t(b)] &&
                        glm::dot(list[size_t(a)].direction, list[size_t(b)].direction) < -0.8f) {
                        phase |= 1u << b;
                        placed[size_t(b)] = true;
                        break;
                    }
                signal.phases.push_back(phase);
            }
            signal.walkPhase = !junction.crossings.empty();
            // A random start within the cycle keeps neighbouring junctions from changing in step.
            signal.offsetSeconds = rng.uniform(0.f, signal.cycleSeconds);
            junction.signal = int(plan.signals.size());
            plan.signals.push_back(signal);
        }
    }
}

}  // namespace busline
