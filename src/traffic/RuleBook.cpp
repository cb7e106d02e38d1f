/*
 * Turns what the bus does in each driven frame into an observation, has the rule watch judge it,
 * and announces and collects the fines that come back. Setup loads the saved realism and indexes
 * the city's lanes, which the speed limit and stop line checks depend on. Announcing a fine and
 * taking its money are separate steps joined by a queue, because the cash counter handles one
 * removal at a time; whatever is still queued is settled on destruction. Traffic lights are found
 * through the type registry and cached by junction.
 */
#include "traffic/RuleBook.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "core/SettingsKeys.h"
#include "economy/Coin_Counter.h"
#include "gameplay/GameManager.h"
#include "gameplay/Player.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/anim/Animator.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/VehicleController.h"
#include "world/CityGenerator.h"

namespace busline {

Ref<RuleBook> RuleBook::Instance;

namespace {

constexpr float kLaneSearch = 6.f;      // metres: the bus is on a lane this near
constexpr float kStopLineReach = 25.f;  // metres: stop lines checked around the front
constexpr double kLightsRescan = 5.0;   // real seconds between looks for new lights
constexpr float kMsToKmh = 3.6f;

bool isKind(const SceneObject& o, const char* typeName, const char* tag) {
    if (o.compareTag(tag)) return true;
    for (const auto& c : o.components())
        if (c && c->type().isA(typeName)) return true;
    return false;
}

// What the bus ran into, by the other party (or an object it belongs to).
std::optional<CollisionKind> kindOf(const SceneObject& other) {
    // Walks up the parents so that a contact with a part, such as a child of a car, counts as the
    // whole. The nearest object with a known kind decides.
    for (const SceneObject* o = &other; o; o = o->parent()) {
        if (isKind(*o, "TrafficCar", "Car")) return CollisionKind::Car;
        if (isKind(*o, "PersonAI", "Pedestrian") || isKind(*o, "PersonFigure", "Pedestrian"))
            return CollisionKind::Pedestrian;
        if (o->compareTag("Building")) return CollisionKind::Building;
    }
    return std::nullopt;
}

// Accepts the state as a string or as an enum value. The enum's name is copied into fromEnum,
// declared outside the branch, so that the pointer stays valid for the comparison; an unknown name
// gives nothing.
std::optional<SignalState> parseSignal(const Value& v) {
    const std::string* name = v.asString();
    std::string fromEnum;
    if (!name)
        if (const auto* e = std::get_if<EnumValue>(&v.v)) name = &(fromEnum = e->name);
    if (!name) return std::nullopt;
    for (SignalState s : {SignalState::Green, SignalState::Yellow, SignalState::Red})
        if (*name == signalStateName(s)) return s;
    return std::nullopt;
}

}  // namespace

// The plan's lanes in a grid of the ground, so that the lane under the bus is
// found among the few segments near it; a copy of the plan for the stop lines
// and the junctions.
struct RuleBook::Streets {
    static constexpr float kCell = 16.f;
    CityPlan plan;
    glm::vec2 origin{0.f};
    int columns = 0, rows = 0;
    std::vector<std::vector<std::pair<int, int>>> cells;  // lane, segment

    explicit Streets(const CityPlan& p) : plan(p) {
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (const CityLane& l : plan.lanes)
            for (const glm::vec3& q : l.points) {
                lo = glm::min(lo, glm::vec2(q.x, q.z));
                hi = glm::max(hi, glm::vec2(q.x, q.z));
            }
        // Without a single lane point the bounds are still inverted. The grid then stays empty,
        // and laneAt answers -1 before it can index it.
        if (lo.x > hi.x) return;
        // One spare cell on each side leaves room for the kLaneSearch margin. Lanes from x = 0 to
        // 100 give an origin of -16 and int(116 / 16) + 2 = 9 columns, reaching to 128.
        origin = lo - glm::vec2(kCell);
        columns = int((hi.x - origin.x) / kCell) + 2;
        rows = int((hi.y - origin.y) / kCell) + 2;
        cells.resize(size_t(columns) * size_t(rows));
        for (size_t i = 0; i < plan.lanes.size(); ++i) {
            const auto& pts = plan.lanes[i].points;
            for (size_t k = 0; k + 1 < pts.size(); ++k) {
                const glm::vec2 a(pts[k].x, pts[k].z), b(pts[k + 1].x, pts[k + 1].z);
                // Each segment goes into every cell that its bounding box, widened by kLaneSearch,
                // touches. That is why laneAt can read the one cell under the point and still see
                // all segments within reach; a search radius larger than this margin would miss
                // some.
                const glm::ivec2 c0 = cellOf(glm::min(a, b) - glm::vec2(kLaneSearch));
                const glm::ivec2 c1 = cellOf(glm::max(a, b) + glm::vec2(kLaneSearch));
                for (int z = c0.y; z <= c1.y; ++z)
                    for (int x = c0.x; x <= c1.x; ++x)
                        cells[size_t(z * columns + x)].push_back({int(i), int(k)});
            }
        }
    }
    glm::ivec2 cellOf(const glm::vec2& p) const {
        // A point outside the grid is given the nearest edge cell; the distance test in laneAt
        // then rejects lanes that are too far. The clamp needs at least one column and one row, so
        // callers check for an empty grid first.
        return glm::clamp(glm::ivec2(glm::floor((p - origin) / kCell)), glm::ivec2(0),
                          glm::ivec2(columns - 1, rows - 1));
    }
    // The nearest lane within kLaneSearch running the bus's way; -1 for none.
    int laneAt(const glm::vec3& p, const glm::vec3& heading) const {
        if (cells.empty()) return -1;
        const glm::vec2 q(p.x, p.z), h(heading.x, heading.z);
        int best = -1;
        // Starting at the search radius with a strict comparison means a lane exactly 6 m away is
        // not taken, and of two equally near lanes the first one found stays.
        float bestDistance = kLaneSearch;
        for (const auto& [lane, k] : cells[size_t(cellOf(q).y * columns + cellOf(q).x)]) {
            const auto& pts = plan.lanes[size_t(lane)].points;
            const glm::vec2 a(pts[size_t(k)].x, pts[size_t(k)].z);
            const glm::vec2 b(pts[size_t(k) + 1].x, pts[size_t(k) + 1].z);
            const glm::vec2 ab = b - a;
            const float length = glm::length(ab);
            // Segments too short to have a direction are skipped before the division. With a unit
            // heading, a dot product below 0.5 means more than 60 degrees off, which rules out
            // oncoming and crossing lanes.
            if (length < 1e-3f || glm::dot(ab / length, h) < 0.5f) continue;
            // Projects the point onto the segment; the clamp makes the distance beyond either end
            // count from that end point.
            const float t = std::clamp(glm::dot(q - a, ab) / (length * length), 0.f, 1.f);
            const float d = glm::length(q - (a + ab * t));
            if (d < bestDistance) bestDistance = d, best = lane;
        }
        return best;
    }
};

// Defined here, where Streets is a complete type, because the unique_ptr member must be able to
// delete it.
RuleBook::RuleBook() = default;
RuleBook::~RuleBook() = default;

RuleBook::Totals& RuleBook::totals() {
    // A function static lives as long as the process, so these sums carry on when a new scene
    // brings a new RuleBook with its own counters at zero.
    static Totals t;
    return t;
}

void RuleBook::awake() {
    Instance = Ref<RuleBook>(this);
}

void RuleBook::start() {
    // The player's choice outlives the scene; a stored name the game does not
    // know is reported and the middle way taken.
    SettingsStore& store = SettingsStore::current();
    if (store.hasKey(SettingsKeys::Realism)) {
        const std::string stored = store.getString(SettingsKeys::Realism, "");
        Realism r = Realism::Normal;
        if (parseRealism(stored, r)) {
            realism = r;
        } else {
            Log::warning("RuleBook: stored realism \"" + stored +
                         "\" is not Relaxed, Normal or Strict; using Normal");
            realism = Realism::Normal;
        }
    }
    // Without a city streets_ stays null: the speed limit is not updated and no stop line is
    // checked, while doors and collisions still are.
    if (CityGenerator* city = scene().findComponent<CityGenerator>())
        streets_ = std::make_unique<Streets>(city->plan());
    hideNotice();
}

void RuleBook::onDestroy() {
    // Fines the counter had no time for are still owed.
    if (SettingsStore* active = SettingsStore::active(); active && !pending_.empty()) {
        SettingsStore& store = *active;
        for (int amount : pending_) {
            // The cash is read again for each fine, so a later one sees what the earlier ones
            // left. If no store is active, the remaining fines are dropped below.
            const Charge c = chargeFine(store.getInt(SettingsKeys::TotalCash, 0), amount);
            if (c.taken > 0) store.setInt(SettingsKeys::TotalCash, c.cashAfter);
            chargedAmount += c.taken;
            totals().taken += c.taken;
        }
    }
    pending_.clear();
    // Another RuleBook may already have taken over Instance in its awake; only clear it if it is
    // still this one.
    if (Instance.get() == this) Instance = nullptr;
}

void RuleBook::SetRealism(const std::string& name) {
    Realism r = Realism::Normal;
    if (!parseRealism(name, r)) {
        Log::warning("RuleBook: realism \"" + name + "\" is not Relaxed, Normal or Strict");
        return;
    }
    realism = r;
    SettingsStore::current().setString(SettingsKeys::Realism, realismName(r));
}

SceneObject* RuleBook::watchedBus() const {
    // A bus set on this component takes precedence over the gameplay controller's; null when
    // neither has one.
    if (SceneObject* b = bus.get()) return b;
    GameManager* gm = GameManager::Instance.get();
    return gm ? gm->Bus.get() : nullptr;
}

void RuleBook::update() {
    if (noticeUntil_ >= 0 && Time::unscaledTime() >= noticeUntil_) hideNotice();
    // Charging comes before the early returns, so queued fines are still collected while the game
    // is paused or there is no bus to watch. The second call below lets a new fine start in its
    // own frame if the counter is free.
    chargePending();
    SceneObject* b = watchedBus();
    VehicleController* vehicle = b ? b->getComponent<VehicleController>() : nullptr;
    const float dt = float(Time::deltaTime());
    if (!vehicle || !(dt > 0.f)) return;
    // The game itself moves a kinematic bus (onto a stop, at the pump): no
    // one is driving it, and its speed is the game's doing.
    if (RigidBody* body = b->getComponent<RigidBody>(); body && body->isKinematic()) {
        // Forgetting the last front keeps the first driven frame after the move from testing one
        // long line from where the bus was picked up.
        havePrevious_ = false;
        return;
    }
    // The absolute value makes reversing count as speed too.
    const RuleObservation seen = observe(*b, std::abs(vehicle->speed()), dt);
    for (const Fine& f : watch_.observe(realism, seen, dt)) issue(f);
    chargePending();
}

RuleObservation RuleBook::observe(SceneObject& b, float speedKmh, float dt) {
    RuleObservation seen;
    seen.speedKmh = speedKmh;
    glm::vec3 heading = b.forward();
    heading.y = 0.f;
    if (glm::dot(heading, heading) > 1e-6f) heading = glm::normalize(heading);
    const glm::vec3 centre = b.position();
    const glm::vec3 front = centre + heading * busFront;

    if (streets_) {
        // Inside a junction no lane is near enough: the last street's limit holds.
        if (const int lane = streets_->laneAt(centre, heading); lane >= 0)
            speedLimit = streets_->plan.lanes[size_t(lane)].speedLimit;
        // A front that jumped (a restart, a script moving the bus) did not
        // drive over the lines in between.
        const float moved = havePrevious_ ? glm::length(front - previousFront_) : 0.f;
        // Allows 2 m plus twice the distance expected at this speed. At 36 km/h and a 0.02 s step
        // that is 2 + 2 * 10 * 0.02 = 2.4 m; a longer move counts as a jump.
        const bool drove = havePrevious_ && moved < 2.f + 2.f * speedKmh / kMsToKmh * dt;
        if (drove && moved > 0.f) {
            const auto& approaches = streets_->plan.approaches;
            for (size_t i = 0; i < approaches.size() && !seen.crossedRedLine; ++i) {
                const CityApproach& a = approaches[i];
                const glm::vec3 mid = (a.stopLineInner + a.stopLineOuter) * 0.5f;
                // The cheap distance test on the ground comes first, so that lights are only
                // looked up for the few approaches near the front.
                if (glm::length(glm::vec2(mid.x - front.x, mid.z - front.z)) > kStopLineReach)
                    continue;
                const std::optional<SignalState> light = lightOf(int(i));
                if (light && redLightFine(realism, previousFront_, front, a.stopLineInner,
                                          a.stopLineOuter, *light))
                    seen.crossedRedLine = true;
            }
        }
    }
    // Stored after the line test, which needs the old value, and also when there are no streets or
    // the front jumped, so the next frame starts from here.
    previousFront_ = front;
    havePrevious_ = true;
    seen.limitKmh = speedLimit;

    if (Player* player = b.getComponent<Player>())
        if (Animator* door = player->Door.get()) seen.doorOpen = door->GetBool("Open");

    // Solid things the bus drove into, at the speed it drove into them: a car
    // running into a standing bus is not the bus's offence.
    const double now = Time::unscaledTime();
    // The time is renewed on every contact, counted or not, so a lasting scrape stays one
    // collision. With repeatSeconds at 3, contacts at 0, 2 and 4 s count once, and the next one
    // counts again from 7 s on.
    auto hit = [&](const SceneObject& other, CollisionKind kind, float impactKmh) {
        auto [it, first] = lastHit_.try_emplace(other.id(), now);
        const bool again = !first && now - it->second < double(repeatSeconds);
        it->second = now;
        if (!again) seen.collisions.push_back({kind, impactKmh});
    };
    if (PhysicsWorld* physics = PhysicsWorld::get())
        for (const Contact& c : physics->contacts()) {
            const SceneObject* other = c.other(b);
            if (!other) continue;
            const std::optional<CollisionKind> kind = kindOf(*other);
            if (!kind) continue;
            // Only the part of the bus's own velocity that points at the other object counts. At 5
            // m/s a square hit is 18 km/h, one at 60 degrees is 9 km/h, and moving away gives 0.
            const float into = std::max(0.f, glm::dot(c.velocityOf(b), c.towardsOther(b)));
            hit(*other, *kind, into * kMsToKmh);
        }

    return seen;
}

void RuleBook::issue(const Fine& fine) {
    // These sums record what was asked. What was really taken is added later, when the fine leaves
    // the queue, so the two can differ.
    ++fines;
    finedAmount += fine.amount;
    lastFine = fineLogLine(fine);
    ++totals().fines;
    totals().asked += fine.amount;
    Log::info(lastFine);
    // The HUD shows the bus's own limiter, not the street's: say what it was.
    std::string shown = lastFine;
    if (fine.reason == "speeding" && speedLimit > 0.f)
        shown += "  (limit " + std::to_string(int(std::lround(speedLimit))) + " km/h)";
    if (Text* t = noticeText.get()) t->text = shown;
    if (SceneObject* n = notice.get()) n->setActive(true);
    noticeUntil_ = Time::unscaledTime() + double(noticeSeconds);
    pending_.push_back(fine.amount);
}

// One fine at a time through the counter's count down, never while it counts
// something else (it would drop the request) nor during a drop-off, whose
// reward must find the counter free when it comes.
void RuleBook::chargePending() {
    if (pending_.empty()) return;
    Coin_Counter* counter = Coin_Counter::Instance.get();
    if (counter && counter->counting()) return;
    if (GameManager* gm = GameManager::Instance.get(); gm && gm->Dropping) return;
    SettingsStore& store = SettingsStore::current();
    const int amount = pending_.front();
    // Removed before it is charged, so each fine is tried once: if nothing can be taken it lapses
    // and is not kept as a debt.
    pending_.erase(pending_.begin());
    const Charge c = chargeFine(store.getInt(SettingsKeys::TotalCash, 0), amount);
    chargedAmount += c.taken;
    totals().taken += c.taken;
    if (c.taken <= 0) return;
    // The change goes either to the counter or straight to the store, not to both, or the same
    // fine could be taken twice.
    if (counter)
        counter->StartCoinRemove(c.taken);
    else
        store.setInt(SettingsKeys::TotalCash, c.cashAfter);
}

void RuleBook::hideNotice() {
    if (SceneObject* n = notice.get()) n->setActive(false);
    // A negative time means no notice is showing; update checks for that before it compares the
    // clock.
    noticeUntil_ = -1.0;
}

std::optional<SignalState> RuleBook::lightOf(int approach) {
    // A source that has been set answers alone; the scene's lights are not consulted even when it
    // returns nothing.
    if (signals_) return signals_(approach);
    if (!streets_) return std::nullopt;
    const CityPlan& plan = streets_->plan;
    const int j = plan.approaches[size_t(approach)].junction;
    if (j < 0) return std::nullopt;
    // A light that was found and has since been destroyed triggers a new search at once; otherwise
    // the list is refreshed after kLightsRescan. The very early initial time makes the first call
    // search.
    const bool gone = size_t(j) < lightOfJunction_.size() && lightOfJunction_[size_t(j)].dangling();
    if (gone || Time::unscaledTime() - lightsFoundAt_ >= kLightsRescan) findLights();
    Component* light =
        size_t(j) < lightOfJunction_.size() ? lightOfJunction_[size_t(j)].get() : nullptr;
    if (!light) return std::nullopt;
    const FieldInfo* states = light->type().field("states");
    if (!states || !states->get) return std::nullopt;
    const Value v = states->get(*light);
    const ValueList* list = v.asList();
    const auto& mine = plan.junctions[size_t(j)].approaches;
    // The approach's place in its junction's list is also its index into the light's states. For
    // approaches 4, 7 and 9, approach 7 reads the second state; a list too short for that gives no
    // signal.
    const auto at = std::find(mine.begin(), mine.end(), approach);
    if (!list || at == mine.end() || size_t(at - mine.begin()) >= list->size()) return std::nullopt;
    return parseSignal((*list)[size_t(at - mine.begin())]);
}

// A light belongs to the junction its `junction` field names, or else to the
// junction it stands at.
void RuleBook::findLights() {
    lightsFoundAt_ = Time::unscaledTime();
    const CityPlan& plan = streets_->plan;
    // Rebuilt from empty so that lights no longer in the scene drop out. The caller must have made
    // sure that streets_ exists.
    lightOfJunction_.assign(plan.junctions.size(), Ref<Component>());
    for (Component* c : scene().components()) {
        if (!c || !c->alive() || !c->type().isA("TrafficLight")) continue;
        int junction = -1;
        if (const FieldInfo* f = c->type().field("junction"); f && f->get) {
            int64_t n = -1;
            if (f->get(*c).toInt(n)) junction = int(n);
        }
        if (junction < 0) {
            const glm::vec3 p = c->gameObject().position();
            // The nearest junction node on the ground wins, if it is closer than 15 m; height is
            // ignored.
            float best = 15.f;
            for (size_t k = 0; k < plan.junctions.size(); ++k) {
                const glm::vec3 n = plan.nodes[size_t(plan.junctions[k].node)].position;
                const float d = glm::length(glm::vec2(n.x - p.x, n.z - p.z));
                if (d < best) best = d, junction = int(k);
            }
        }
        // A junction number beyond the plan is ignored. When several lights claim one junction,
        // the last in component order is kept.
        if (junction >= 0 && size_t(junction) < lightOfJunction_.size())
            lightOfJunction_[size_t(junction)] = Ref<Component>(c);
    }
}

BUSLINE_REGISTER(RuleBook) {
    // The settings are registered as fields, while the counters, the last fine and the speed limit
    // are read-only, since this class works them out itself.
    type.getter(BUSLINE_MEMBER(Instance))
        .field(BUSLINE_MEMBER(realism))
        .field(BUSLINE_MEMBER(bus))
        .field(BUSLINE_MEMBER(notice))
        .field(BUSLINE_MEMBER(noticeText))
        .field(BUSLINE_MEMBER(noticeSeconds))
        .field(BUSLINE_MEMBER(busFront))
        .field(BUSLINE_MEMBER(repeatSeconds))
        .readOnly(BUSLINE_MEMBER(fines))
        .readOnly(BUSLINE_MEMBER(finedAmount))
        .readOnly(BUSLINE_MEMBER(chargedAmount))
        .readOnly(BUSLINE_MEMBER(lastFine))
        .readOnly(BUSLINE_MEMBER(speedLimit))
        .op(BUSLINE_MEMBER(SetRealism));
}

}  // namespace busline
