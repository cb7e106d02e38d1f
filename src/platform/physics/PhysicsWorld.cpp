#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <glm/geometric.hpp>
#include <btBulletDynamicsCommon.h>

#include "platform/Log.h"
#include "platform/MathUtil.h"
#include "platform/Scene.h"
#include "platform/graphics/Graphics.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

namespace busline {

namespace physics_detail {
// What a Bullet object's user pointer leads to: the object trigger callbacks name.
struct Entry {
    SceneObject* object = nullptr;
    Ref<SceneObject> ref;
};
}  // namespace physics_detail
using physics_detail::Entry;

namespace {

// Who collides with whom. Static and kinematic things never touch each other;
// zones see bodies only; a zone carried by a body also sees the static world.
enum Group : int {
    kDynamic = 1,
    kStatic = 2,
    kKinematic = 4,
    kZone = 8,
    kBodyZone = 16,
    kQueryOnly = 32,  // with kStatic: seen by queries, paired with nothing
};
constexpr int kDynamicMask = kDynamic | kStatic | kKinematic | kZone | kBodyZone;
constexpr int kKinematicMask = kDynamic | kZone | kBodyZone;
constexpr int kStaticMask = kDynamic | kBodyZone;
constexpr int kZoneMask = kDynamic | kKinematic;
constexpr int kBodyZoneMask = kDynamic | kStatic | kKinematic;

// What a Bullet object stands for (its user index).
enum EntryKind : int { kBodyEntry = 1, kStaticSolid = 2, kStaticZone = 3, kBodyZoneEntry = 4 };

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion bt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::quat gl(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}

struct Pose {
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    bool operator==(const Pose& o) const {
        return position == o.position && rotation == o.rotation;
    }
};

btTransform toBt(const Pose& p) {
    return btTransform(bt(p.rotation), bt(p.position));
}
Pose fromBt(const btTransform& t) {
    return {gl(t.getOrigin()), glm::normalize(gl(t.getRotation()))};
}

Pose worldPose(const SceneObject& o) {
    return {o.position(), o.rotation()};
}

// Changes whenever the object's or an ancestor's transform changes, or the
// object moves to another parent: cheap enough to test every step.
uint64_t transformStamp(const SceneObject& o) {
    return o.worldVersion();
}

std::string describeVec(const glm::vec3& v) {
    std::ostringstream s;
    s << "[" << v.x << ", " << v.y << ", " << v.z << "]";
    return s.str();
}

// The shapes of one Bullet object; the root is a child-less shape or a compound.
struct ShapeSet {
    std::vector<std::unique_ptr<btTriangleMesh>> meshes;
    std::vector<std::unique_ptr<btCollisionShape>> owned;
    btCollisionShape* root = nullptr;
    int count = 0;
};

using ShapeKey = std::array<float, 8>;

// The colliders a shape was built from, with their shapes at the time; a
// collider destroyed since counts as a change.
struct Source {
    Source(Collider& c) : ref(&c), key(c.shapeKey()) {}
    Ref<Collider> ref;
    ShapeKey key;
};
using Sources = std::vector<Source>;

bool sourcesChanged(const Sources& sources) {
    for (const Source& s : sources) {
        const Collider* c = s.ref.get();
        if (!c || c->shapeKey() != s.key) return true;
    }
    return false;
}

struct StaticEntry : Entry {
    Sources sources;
    std::unique_ptr<btCollisionObject> solid;
    ShapeSet solidShapes;
    std::unique_ptr<btCollisionObject> query;  // the query-only colliders
    ShapeSet queryShapes;
    std::unique_ptr<btPairCachingGhostObject> zone;
    ShapeSet zoneShapes;
    uint64_t stamp = 0;
    glm::vec3 scale{1.f};
    bool movedQueued = false;
};

bool runningBody(const RigidBody* rb) {
    return rb && rb->isActiveAndEnabled();
}

}  // namespace

struct RigidBody::Body : Entry {
    RigidBody* component = nullptr;
    std::unique_ptr<btRigidBody> rigid;
    ShapeSet shapes;
    Sources sources;
    std::unique_ptr<btPairCachingGhostObject> zone;  // the body's own trigger colliders
    ShapeSet zoneShapes;
    bool inWorld = false;
    bool kinematic = false;
    bool isStatic = false;  // bad mass
    bool hollow = false;    // no solid shape: takes part in nothing
    float builtMass = -1.f;
    glm::vec3 builtCom{0.f};
    bool builtGravity = true;
    uint64_t stamp = 0;             // transform stamp after our last write
    Pose previous, current;         // object poses of the last two steps
    glm::vec3 velocityBefore{0.f};  // linear, before the running step
};

// ---- the world --------------------------------------------------------------

namespace {

// Whether a query may stop at `proxy`: solid things only, never zones,
// never the asker.
bool solidFor(const btBroadphaseProxy* proxy, const btCollisionObject* ignore,
              bool staticOnly = false) {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!o || o == ignore) return false;
    if (staticOnly && !(proxy->m_collisionFilterGroup & kStatic)) return false;
    if (o->getInternalType() == btCollisionObject::CO_GHOST_OBJECT) return false;
    if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
    if (proxy->m_collisionFilterGroup & (kZone | kBodyZone)) return false;
    if (proxy->m_collisionFilterGroup & kQueryOnly) return true;
    return proxy->m_collisionFilterMask != 0;
}

// Wheel rays and queries: solid things only, never zones, never the asker.
struct SolidRayCallback : btCollisionWorld::ClosestRayResultCallback {
    SolidRayCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ignore)
        : ClosestRayResultCallback(from, to), ignore_(ignore) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return solidFor(proxy, ignore_);
    }
    const btCollisionObject* ignore_;
};

struct SolidSweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SolidSweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ignore,
                       bool staticOnly)
        : ClosestConvexResultCallback(from, to), ignore_(ignore), staticOnly_(staticOnly) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return solidFor(proxy, ignore_, staticOnly_);
    }
    const btCollisionObject* ignore_;
    bool staticOnly_;
};

struct SolidOverlapCallback : btCollisionWorld::ContactResultCallback {
    SolidOverlapCallback(const btCollisionObject* ignore, bool staticOnly)
        : ignore_(ignore), staticOnly_(staticOnly) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return solidFor(proxy, ignore_, staticOnly_);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        if (cp.getDistance() <= 0) {
            touched.insert(a->getCollisionObject());
            touched.insert(b->getCollisionObject());
        }
        return 0;
    }
    const btCollisionObject* ignore_;
    bool staticOnly_;
    std::set<const btCollisionObject*> touched;
};

}  // namespace

struct PhysicsWorld::Impl {
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btGhostPairCallback> ghostCallback;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    bool detached = false;  // between a scene's unloading and the next load

    std::vector<std::unique_ptr<RigidBody::Body>> bodies;
    std::map<SceneObject*, std::unique_ptr<StaticEntry>> statics;
    // The statics with a trigger zone, whose pairs are read after each step.
    std::vector<StaticEntry*> zoneList;
    bool zoneListStale = true;
    const std::vector<StaticEntry*>& staticZones() {
        if (zoneListStale) {
            zoneListStale = false;
            zoneList.clear();
            for (auto& [o, s] : statics)
                if (s->zone) zoneList.push_back(s.get());
        }
        return zoneList;
    }
    // Statics whose object moved since the last step (told by their
    // colliders), each once; nothing else about a static is looked at before
    // a step.
    std::vector<std::pair<SceneObject*, Ref<SceneObject>>> movedStatics;
    // Many statics added one by one (a city) leave the broadphase's tree
    // lopsided, and every ray (four a wheel, each step) walks it: it is
    // rebuilt whole after such a batch. A few (zones shown and hidden as
    // passengers come and go) are not worth a rebuild each.
    int treeChanges = 0;
    int treeSteps = 0;
    // Objects whose colliders changed since the world was last used, in the
    // order of their latest change. An object with N colliders gets N changes
    // as a scene starts, and looking up its owner and building its shape at
    // each one took O(N^2); the shape is built once, before the next step or
    // query.
    struct Change {
        SceneObject* object;
        Ref<SceneObject> ref;  // tells whether the object is gone since
    };
    std::list<Change> changes;
    std::unordered_map<SceneObject*, std::list<Change>::iterator> changed;
    uint64_t staticBuilds = 0;
    std::unordered_set<const Collider*> warned;
    std::unordered_set<const RigidBody*> warnedMass;

    struct PairKey {
        uint64_t zone = 0, other = 0;
        bool operator<(const PairKey& o) const {
            return zone != o.zone ? zone < o.zone : other < o.other;
        }
        bool operator==(const PairKey& o) const { return zone == o.zone && other == o.other; }
    };
    struct Pair {
        PairKey key;
        Ref<SceneObject> zone, other;
    };
    std::vector<Pair> touching;  // reported by the last step, sorted
    std::vector<Pair> scripted;  // held in by `enter`, sorted
    // (zone, other) for every zone with a penetrating contact after the step.
    std::set<std::pair<const btCollisionObject*, const btCollisionObject*>> zoneContacts;
    // Pairs of solid parties (lower id first) that touched lately, sorted,
    // with the step at which each last touched.
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, uint64_t>> touchingSolids;
    uint64_t solidStep = 0;
    std::vector<Contact> frameContacts;  // began in this frame's steps

    double accumulator = 0;

    void create() {
        // Bullet's pools are made whole at once, 4096 contacts by default: a
        // bus among static scenery has a few dozen, and more are allocated
        // one by one when the pool runs out.
        btDefaultCollisionConstructionInfo pools;
        pools.m_defaultMaxPersistentManifoldPoolSize = 512;
        pools.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        config = std::make_unique<btDefaultCollisionConfiguration>(pools);
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        ghostCallback = std::make_unique<btGhostPairCallback>();
        broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostCallback.get());
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                          solver.get(), config.get());
        world->setGravity(btVector3(0, -9.81f, 0));
        // Only what moves gets new bounds each step: a city has thousands of
        // static colliders, and those are updated one by one when they move.
        world->setForceUpdateAllAabbs(false);
        detached = false;
        accumulator = 0;
    }

    void destroy() {
        for (auto& b : bodies) {
            if (b->component) b->component->body_ = nullptr;
            removeBodyObjects(*b);
        }
        bodies.clear();
        for (auto& [o, s] : statics) removeStaticObjects(*s);
        statics.clear();
        movedStatics.clear();
        zoneListStale = true;
        treeChanges = treeSteps = 0;
        changes.clear();
        changed.clear();
        touching.clear();
        scripted.clear();
        zoneContacts.clear();
        touchingSolids.clear();
        frameContacts.clear();
        warned.clear();
        warnedMass.clear();
        world.reset();
        solver.reset();
        broadphase.reset();
        ghostCallback.reset();
        dispatcher.reset();
        config.reset();
    }

    // ---- shapes ----

    void warnOnce(const Collider& c, const std::string& why) {
        if (!warned.insert(&c).second) return;
        Log::error(c.typeName() + " on " + c.gameObject().path() + ": " + why +
                   "; the shape is left out");
    }

    // The collider's shape in its object's frame (scaled), or null when it has
    // no volume.
    std::unique_ptr<btCollisionShape> makeShape(const Collider& c, const glm::vec3& scale,
                                                glm::vec3& offset) {
        offset = glm::vec3(0.f);
        auto boxShape = [&](glm::vec3 full) -> std::unique_ptr<btCollisionShape> {
            full = glm::abs(full * scale);
            if (!(full.x > 0 && full.y > 0 && full.z > 0)) {
                warnOnce(c, "size " + describeVec(full) + " has no volume");
                return nullptr;
            }
            auto shape = std::make_unique<btBoxShape>(bt(full * 0.5f));
            const float thinnest = std::min({full.x, full.y, full.z}) * 0.5f;
            shape->setMargin(std::min(0.04f, thinnest * 0.2f));
            return shape;
        };
        const float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        if (auto* box = dynamic_cast<const BoxCollider*>(&c)) return boxShape(box->size());
        if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
            const float r = sphere->radius() * s;
            if (!(r > 0)) {
                warnOnce(c, "radius " + std::to_string(sphere->radius()) + " has no volume");
                return nullptr;
            }
            return std::make_unique<btSphereShape>(r);
        }
        if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
            const float r = capsule->radius() * std::max(std::fabs(scale.x), std::fabs(scale.z));
            const float h = capsule->height() * std::fabs(scale.y);
            if (!(r > 0) || !(h >= 0)) {
                warnOnce(c, "radius " + std::to_string(capsule->radius()) + " and height " +
                                std::to_string(capsule->height()) + " have no volume");
                return nullptr;
            }
            if (h <= 2 * r) return std::make_unique<btSphereShape>(r);
            return std::make_unique<btCapsuleShape>(r, h - 2 * r);
        }
        if (auto* mesh = dynamic_cast<const MeshCollider*>(&c)) {
            // Our meshes are primitives, so the primitive shape stands for the
            // triangles; a ground plane is a slab whose top is the plane.
            if (auto* r = c.gameObject().getComponent<MeshRenderer>(); r && r->mesh() != "plane") {
                const glm::vec3 m = glm::abs(r->meshSize() * scale);
                if (r->mesh() == "sphere" && m.x > 0)
                    return std::make_unique<btSphereShape>(m.x * 0.5f);
                if (r->mesh() == "cylinder" && m.x > 0 && m.y > 0)
                    return std::make_unique<btCylinderShape>(bt(m * 0.5f));
                return boxShape(r->meshSize());
            }
            glm::vec3 size = mesh->size();
            if (auto* r = c.gameObject().getComponent<MeshRenderer>()) size = r->meshSize();
            if (size.y > 0) return boxShape(size);
            const glm::vec3 full = glm::abs(glm::vec3(size.x, 1.f, size.z) * scale);
            if (!(full.x > 0 && full.z > 0)) {
                warnOnce(c, "plane size " + describeVec(size) + " has no area");
                return nullptr;
            }
            offset = glm::vec3(0.f, -0.5f, 0.f);
            return std::make_unique<btBoxShape>(btVector3(full.x * 0.5f, 0.5f, full.z * 0.5f));
        }
        return nullptr;
    }

    static constexpr float kLargeStatic = 20.f;

    // A static box as twelve triangles, already placed in its object's frame.
    std::unique_ptr<btCollisionShape> largeBox(ShapeSet& set, const btVector3& h, const Pose& at) {
        auto mesh = std::make_unique<btTriangleMesh>();
        auto corner = [&](int i) {
            const glm::vec3 p(i & 1 ? h.x() : -h.x(), i & 2 ? h.y() : -h.y(),
                              i & 4 ? h.z() : -h.z());
            return bt(at.position + at.rotation * p);
        };
        static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                        {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        for (auto& f : faces) {
            mesh->addTriangle(corner(f[0]), corner(f[1]), corner(f[2]));
            mesh->addTriangle(corner(f[0]), corner(f[2]), corner(f[3]));
        }
        auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        set.meshes.push_back(std::move(mesh));
        return shape;
    }

    // Adds the shape of `c`, placed relative to `frame`, to `set`.
    void addShape(ShapeSet& set, const Collider& c, const Pose& frame, bool forceCompound) {
        const SceneObject& o = c.gameObject();
        const glm::vec3 scale = o.lossyScale();
        glm::vec3 extra;
        auto shape = makeShape(c, scale, extra);
        if (!shape) return;
        const glm::vec3 centerWorld =
            glm::vec3(o.localToWorld() * glm::vec4(c.center(), 1.f)) + o.rotation() * extra;
        const glm::quat inv = glm::inverse(frame.rotation);
        Pose local{inv * (centerWorld - frame.position), glm::normalize(inv * o.rotation())};
        Pose placed = local;
        if (!forceCompound && !c.isTrigger())
            if (auto* box = dynamic_cast<btBoxShape*>(shape.get())) {
                const btVector3 h = box->getHalfExtentsWithMargin();
                // Bullet's convex tests lose their footing on shapes far larger
                // than what touches them (a wheel ray on a 400 m road box
                // misses); triangles stay exact at any size.
                if (std::max({h.x(), h.y(), h.z()}) > kLargeStatic) {
                    shape = largeBox(set, h, placed);
                    placed = Pose{};
                }
            }
        local = placed;
        const bool identity = glm::length(local.position) < 1e-6f &&
                              std::fabs(std::fabs(local.rotation.w) - 1.f) < 1e-6f;
        if (set.count == 0 && identity && !forceCompound) {
            set.root = shape.get();
            set.owned.push_back(std::move(shape));
            set.count = 1;
            return;
        }
        btCompoundShape* compound = nullptr;
        if (set.count == 1 && !dynamic_cast<btCompoundShape*>(set.root)) {
            // Promote the single shape into a compound.
            auto comp = std::make_unique<btCompoundShape>(false);
            comp->addChildShape(btTransform::getIdentity(), set.root);
            compound = comp.get();
            set.owned.push_back(std::move(comp));
            set.root = compound;
        } else if (set.count == 0) {
            auto comp = std::make_unique<btCompoundShape>(false);
            compound = comp.get();
            set.owned.push_back(std::move(comp));
            set.root = compound;
        } else {
            compound = static_cast<btCompoundShape*>(set.root);
        }
        compound->addChildShape(toBt(local), shape.get());
        set.owned.push_back(std::move(shape));
        ++set.count;
    }

    // Colliders that belong to the body on `root`: its own and those of
    // descendants without a running RigidBody of their own.
    static void collectBodyColliders(SceneObject& root, bool isRoot, std::vector<Collider*>& out) {
        if (!isRoot && runningBody(root.getComponent<RigidBody>())) return;
        for (auto& c : root.components())
            if (auto* col = dynamic_cast<Collider*>(c.get());
                col && col->alive() && col->isActiveAndEnabled())
                out.push_back(col);
        for (SceneObject* child : root.children()) collectBodyColliders(*child, false, out);
    }
    static void collectOwnColliders(SceneObject& o, std::vector<Collider*>& out) {
        for (auto& c : o.components())
            if (auto* col = dynamic_cast<Collider*>(c.get());
                col && col->alive() && col->isActiveAndEnabled())
                out.push_back(col);
    }
    // The running RigidBody whose shape includes colliders on `o`, if any.
    static RigidBody* ownerOf(SceneObject& o) {
        for (SceneObject* p = &o; p; p = p->parent())
            if (auto* rb = p->getComponent<RigidBody>(); runningBody(rb)) return rb;
        return nullptr;
    }

    // ---- static colliders ----

    // Bullet walks its list of collision objects four times a step (bounds,
    // islands twice, kinematic state), though fixed things take part in none
    // of it: solids stay asleep, zones join no island, and we move them
    // ourselves. A city's hundreds of them are put in the broadphase only, as
    // btCollisionWorld::addCollisionObject would put them there, where rays,
    // sweeps, overlaps, contacts and zone pairs find them as before. A fixed
    // zone stays awake, so that a body asleep in it still has its contacts
    // made; listed, its bounds were renewed every step.
    void addFixed(btCollisionObject& o, int group, int mask) {
        btVector3 lo, hi;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        o.setBroadphaseHandle(broadphase->createProxy(lo, hi, o.getCollisionShape()->getShapeType(),
                                                      &o, group, mask, dispatcher.get()));
    }
    void removeFixed(btCollisionObject& o) {
        if (btBroadphaseProxy* proxy = o.getBroadphaseHandle()) {
            broadphase->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dispatcher.get());
            broadphase->destroyProxy(proxy, dispatcher.get());
            o.setBroadphaseHandle(nullptr);
        }
    }

    // Its colliders that are still there stop passing their object's moves on.
    void removeStaticObjects(StaticEntry& s) {
        for (const Source& src : s.sources)
            if (Collider* c = src.ref.get()) c->fixed_ = false;
        if (world && s.solid) removeFixed(*s.solid);
        if (world && s.query) removeFixed(*s.query);
        if (world && s.zone) removeFixed(*s.zone);
        s.solid.reset();
        s.query.reset();
        s.zone.reset();
        s.solidShapes = {};
        s.queryShapes = {};
        s.zoneShapes = {};
    }

    // Takes a static out of the world.
    void eraseStatic(std::map<SceneObject*, std::unique_ptr<StaticEntry>>::iterator it) {
        removeStaticObjects(*it->second);
        statics.erase(it);
        zoneListStale = true;
        ++treeChanges;
    }

    void removeStatic(SceneObject* o) {
        if (auto it = statics.find(o); it != statics.end()) eraseStatic(it);
    }

    void staticMoved(SceneObject& o) {
        const auto it = statics.find(&o);
        if (it == statics.end() || it->second->movedQueued) return;
        it->second->movedQueued = true;
        movedStatics.emplace_back(&o, Ref<SceneObject>(&o));
    }

    void forgetChange(SceneObject* o) {
        if (auto it = changed.find(o); it != changed.end()) {
            changes.erase(it->second);
            changed.erase(it);
        }
    }

    void colliderChanged(SceneObject& o) {
        forgetChange(&o);
        changes.push_back({&o, Ref<SceneObject>(&o)});
        changed.emplace(&o, std::prev(changes.end()));
    }

    // Brings the world up to the colliders' changes: each changed object's
    // owner body is rebuilt once, or its static shape is.
    void applyColliderChanges() {
        if (changes.empty()) return;
        const std::list<Change> pending = std::move(changes);
        changes.clear();
        changed.clear();
        std::vector<RigidBody::Body*> owners;
        auto rebuild = [&](RigidBody::Body* b) {
            if (std::find(owners.begin(), owners.end(), b) == owners.end()) owners.push_back(b);
        };
        bool gone = false;
        for (const Change& c : pending) {
            if (!c.ref.get()) {
                // Gone since: only its address is left to look up.
                removeStatic(c.object);
                gone = true;
                continue;
            }
            SceneObject& o = *c.object;
            if (RigidBody* owner = ownerOf(o)) {
                if (owner->body_) rebuild(owner->body_);
                // A collider that left (destroyed or hidden) may also have had a static entry.
                removeStatic(&o);
            } else {
                rebuildStatic(o);
            }
        }
        // A body that held colliders of a destroyed object finds them gone.
        if (gone)
            for (auto& b : bodies)
                if (sourcesChanged(b->sources)) rebuild(b.get());
        for (RigidBody::Body* b : owners) rebuildBody(*b);
    }

    void rebuildStatic(SceneObject& o) {
        forgetChange(&o);
        removeStatic(&o);
        if (!o.alive() || !o.activeInHierarchy() || ownerOf(o)) return;
        ++staticBuilds;
        std::vector<Collider*> cols;
        collectOwnColliders(o, cols);
        if (cols.empty()) return;
        auto s = std::make_unique<StaticEntry>();
        s->object = &o;
        s->ref = Ref<SceneObject>(&o);
        const Pose frame = worldPose(o);
        for (Collider* c : cols) {
            addShape(c->isTrigger()   ? s->zoneShapes
                     : c->queryOnly() ? s->queryShapes
                                      : s->solidShapes,
                     *c, frame, false);
            s->sources.emplace_back(*c);
        }
        const btTransform t = toBt(frame);
        if (s->solidShapes.root) {
            s->solid = std::make_unique<btCollisionObject>();
            s->solid->setCollisionShape(s->solidShapes.root);
            s->solid->setWorldTransform(t);
            s->solid->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            s->solid->setActivationState(ISLAND_SLEEPING);
            s->solid->setUserIndex(kStaticSolid);
            s->solid->setUserPointer(s.get());
            s->solid->setFriction(0.9f);
            addFixed(*s->solid, kStatic, kStaticMask);
        }
        if (s->queryShapes.root) {
            s->query = std::make_unique<btCollisionObject>();
            s->query->setCollisionShape(s->queryShapes.root);
            s->query->setWorldTransform(t);
            s->query->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            s->query->setActivationState(ISLAND_SLEEPING);
            s->query->setUserIndex(kStaticSolid);
            s->query->setUserPointer(s.get());
            addFixed(*s->query, kStatic | kQueryOnly, 0);
        }
        if (s->zoneShapes.root) {
            s->zone = std::make_unique<btPairCachingGhostObject>();
            s->zone->setCollisionShape(s->zoneShapes.root);
            s->zone->setWorldTransform(t);
            s->zone->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            s->zone->setActivationState(DISABLE_DEACTIVATION);
            s->zone->setUserIndex(kStaticZone);
            s->zone->setUserPointer(s.get());
            addFixed(*s->zone, kZone, kZoneMask);
        }
        s->stamp = transformStamp(o);
        s->scale = o.lossyScale();
        if (s->solid || s->query || s->zone) {
            for (Collider* c : cols) c->fixed_ = true;
            statics[&o] = std::move(s);
            zoneListStale = true;
            ++treeChanges;
        }
    }

    // ---- bodies ----

    RigidBody::Body* bodyOf(const RigidBody& rb) {
        for (auto& b : bodies)
            if (b->component == &rb) return b.get();
        return nullptr;
    }

    void removeBodyObjects(RigidBody::Body& b) {
        if (world && b.rigid && b.inWorld) world->removeRigidBody(b.rigid.get());
        if (world && b.zone) world->removeCollisionObject(b.zone.get());
        b.inWorld = false;
        b.zone.reset();
    }

    Pose bodyFrame(const RigidBody& rb) const {
        Pose p = worldPose(rb.gameObject());
        p.position += p.rotation * rb.centerOfMass;
        return p;
    }

    void addToWorld(RigidBody::Body& b) {
        int group = kDynamic, mask = kDynamicMask;
        if (b.kinematic) group = kKinematic, mask = kKinematicMask;
        if (b.isStatic) group = kStatic, mask = kStaticMask;
        if (b.hollow) group = 0, mask = 0;
        world->addRigidBody(b.rigid.get(), group, mask);
        b.inWorld = true;
        if (!b.component->useGravity) b.rigid->setGravity(btVector3(0, 0, 0));
    }

    // Mass, inertia and flags from the component; the body must be out of the world.
    void applyMassProperties(RigidBody::Body& b) {
        RigidBody& rb = *b.component;
        btRigidBody& r = *b.rigid;
        b.kinematic = rb.isKinematic_;
        b.isStatic = !b.kinematic && !(rb.mass > 0);
        if (b.isStatic && warnedMass.insert(&rb).second)
            Log::error("RigidBody on " + rb.gameObject().path() + ": mass " +
                       std::to_string(rb.mass) + " is not positive; the body stays where it is");
        int flags = r.getCollisionFlags() &
                    ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.isStatic) flags |= btCollisionObject::CF_STATIC_OBJECT;
        r.setCollisionFlags(flags);
        if (b.kinematic || b.isStatic) {
            r.setMassProps(0, btVector3(0, 0, 0));
            r.setLinearVelocity(btVector3(0, 0, 0));
            r.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            btVector3 inertia(0, 0, 0);
            if (!b.hollow) b.shapes.root->calculateLocalInertia(rb.mass, inertia);
            if (!(inertia.length2() > 0)) inertia = btVector3(1, 1, 1) * rb.mass * 0.1f;
            r.setMassProps(rb.mass, inertia);
        }
        r.updateInertiaTensor();
        r.setFlags(rb.useGravity ? (r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY)
                                 : (r.getFlags() | BT_DISABLE_WORLD_GRAVITY));
        if (b.kinematic)
            r.setActivationState(DISABLE_DEACTIVATION);
        else
            r.forceActivationState(ACTIVE_TAG);
        r.activate(true);
        b.builtMass = rb.mass;
        b.builtGravity = rb.useGravity;
    }

    // Builds (or rebuilds) the shapes of a body and puts it in the world.
    void rebuildBody(RigidBody::Body& b) {
        RigidBody& rb = *b.component;
        SceneObject& o = rb.gameObject();
        btVector3 linear(0, 0, 0), angular(0, 0, 0);
        if (b.rigid) linear = b.rigid->getLinearVelocity(), angular = b.rigid->getAngularVelocity();
        removeBodyObjects(b);
        b.shapes = {};
        b.zoneShapes = {};

        std::vector<Collider*> cols;
        collectBodyColliders(o, true, cols);
        const Pose frame = bodyFrame(rb);
        b.sources.clear();
        for (Collider* c : cols) {
            if (c->queryOnly() && !c->isTrigger()) continue;
            addShape(c->isTrigger() ? b.zoneShapes : b.shapes, *c, frame, true);
            b.sources.emplace_back(*c);
        }
        // Colliders below now belong to this body, not to the static world.
        for (Collider* c : cols)
            if (auto it = statics.find(&c->gameObject()); it != statics.end()) eraseStatic(it);
        b.hollow = b.shapes.root == nullptr;
        if (b.hollow) {
            auto placeholder = std::make_unique<btSphereShape>(0.1f);
            b.shapes.root = placeholder.get();
            b.shapes.owned.push_back(std::move(placeholder));
        }
        if (!b.rigid) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b.shapes.root);
            info.m_friction = 0.6f;
            b.rigid = std::make_unique<btRigidBody>(info);
            b.rigid->setUserIndex(kBodyEntry);
            b.rigid->setUserPointer(&b);
        } else {
            b.rigid->setCollisionShape(b.shapes.root);
        }
        b.builtCom = rb.centerOfMass;
        const btTransform t = toBt(frame);
        b.rigid->setWorldTransform(t);
        b.rigid->setInterpolationWorldTransform(t);
        applyMassProperties(b);
        if (!b.kinematic && !b.isStatic) {
            b.rigid->setLinearVelocity(linear);
            b.rigid->setAngularVelocity(angular);
        }
        addToWorld(b);
        if (b.zoneShapes.root) {
            b.zone = std::make_unique<btPairCachingGhostObject>();
            b.zone->setCollisionShape(b.zoneShapes.root);
            b.zone->setWorldTransform(t);
            b.zone->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            b.zone->setActivationState(DISABLE_DEACTIVATION);
            b.zone->setUserIndex(kBodyZoneEntry);
            b.zone->setUserPointer(&b);
            world->addCollisionObject(b.zone.get(), kBodyZone, kBodyZoneMask);
        }
        b.current = b.previous = worldPose(o);
        b.stamp = transformStamp(o);
    }

    // Re-evaluates who owns the colliders of `o` and its descendants.
    void refreshTree(SceneObject& o, std::set<RigidBody*>& rebuilt) {
        if (RigidBody* owner = ownerOf(o)) {
            if (owner->body_ && rebuilt.insert(owner).second) rebuildBody(*owner->body_);
        } else {
            rebuildStatic(o);
        }
        for (SceneObject* child : o.children()) refreshTree(*child, rebuilt);
    }

    // ---- stepping ----

    void syncBeforeStep() {
        applyColliderChanges();
        for (auto& bp : bodies) {
            RigidBody::Body& b = *bp;
            RigidBody& rb = *b.component;
            SceneObject& o = rb.gameObject();
            // Its colliders' edits come as changes, applied above.
            if (rb.centerOfMass != b.builtCom) {
                rebuildBody(b);
                continue;
            }
            if (rb.mass != b.builtMass || rb.useGravity != b.builtGravity) {
                world->removeRigidBody(b.rigid.get());
                b.inWorld = false;
                applyMassProperties(b);
                addToWorld(b);
            }
            const uint64_t stamp = transformStamp(o);
            if (stamp != b.stamp) {
                // Something else moved the object (a tween, a script): the body goes along.
                const btTransform t = toBt(bodyFrame(rb));
                b.rigid->setWorldTransform(t);
                if (!b.kinematic) {
                    b.rigid->setInterpolationWorldTransform(t);
                    b.rigid->activate(true);
                    b.current = b.previous = worldPose(o);
                }
                b.stamp = stamp;
            }
            if (b.zone) b.zone->setWorldTransform(b.rigid->getWorldTransform());
        }
        // Moved statics in the order of their objects' addresses, as they
        // were walked when every static was looked at each step: Bullet's
        // tree, and so the order in which rays meet things, follows the
        // order of the moves.
        std::vector<std::pair<SceneObject*, Ref<SceneObject>>> moved = std::move(movedStatics);
        movedStatics.clear();
        std::sort(moved.begin(), moved.end(),
                  [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
        std::vector<SceneObject*> rescaled;
        for (const auto& [o, ref] : moved) {
            if (!ref.get()) continue;
            const auto it = statics.find(o);
            if (it == statics.end()) continue;
            StaticEntry* s = it->second.get();
            s->movedQueued = false;
            const uint64_t stamp = transformStamp(*o);
            if (stamp == s->stamp) continue;
            if (o->lossyScale() != s->scale) {
                rescaled.push_back(o);
                continue;
            }
            const btTransform t = toBt(worldPose(*o));
            if (s->solid) {
                s->solid->setWorldTransform(t);
                world->updateSingleAabb(s->solid.get());
            }
            if (s->query) {
                s->query->setWorldTransform(t);
                world->updateSingleAabb(s->query.get());
            }
            if (s->zone) {
                s->zone->setWorldTransform(t);
                world->updateSingleAabb(s->zone.get());
            }
            s->stamp = stamp;
        }
        for (SceneObject* o : rescaled) rebuildStatic(*o);
    }

    void writeBack(RigidBody::Body& b, const Pose& pose) {
        SceneObject& o = b.component->gameObject();
        o.setPosition(pose.position);
        o.setRotation(pose.rotation);
        b.stamp = transformStamp(o);
    }

    void afterStep(double dt) {
        for (auto& bp : bodies) {
            RigidBody::Body& b = *bp;
            if (b.kinematic || b.isStatic || !b.inWorld) continue;
            RigidBody& rb = *b.component;
            btRigidBody& r = *b.rigid;
            // Game-engine drag: a factor per step, never a stop.
            if (rb.drag_ > 0)
                r.setLinearVelocity(r.getLinearVelocity() * btScalar(1.0 / (1.0 + rb.drag_ * dt)));
            if (rb.angularDrag > 0)
                r.setAngularVelocity(r.getAngularVelocity() *
                                     btScalar(1.0 / (1.0 + rb.angularDrag * dt)));
            Pose p = fromBt(r.getWorldTransform());
            p.position -= p.rotation * rb.centerOfMass;
            if (p == b.current && transformStamp(rb.gameObject()) == b.stamp) {
                b.previous =
                    b.current;  // at rest: leave the object (and the renderer's caches) alone
                continue;
            }
            b.previous = b.current;
            b.current = p;
            writeBack(b, p);
        }
    }

    // ---- trigger zones ----

    static SceneObject* partyOf(const btCollisionObject* o) {
        auto* e = static_cast<Entry*>(o->getUserPointer());
        return e ? e->object : nullptr;
    }

    static bool isZone(const btCollisionObject* o) {
        return o->getUserIndex() == kStaticZone || o->getUserIndex() == kBodyZoneEntry;
    }

    // Reads the contacts of the step from the dispatcher's own manifolds, not
    // from each pair's algorithm: a zone whose box sits off its object's origin
    // is a compound, and so is every body, and Bullet's compound-compound
    // algorithm (on compounds without child trees, as ours are) lists none of
    // the manifolds it fills. Asking the pair would miss every such zone.
    void gatherZoneContacts() {
        zoneContacts.clear();
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* man = dispatcher->getManifoldByIndexInternal(i);
            const btCollisionObject* a = man->getBody0();
            const btCollisionObject* b = man->getBody1();
            const bool aZone = isZone(a), bZone = isZone(b);
            if (!aZone && !bZone) continue;
            for (int p = 0; p < man->getNumContacts(); ++p)
                if (man->getContactPoint(p).getDistance() <= 0) {
                    if (aZone) zoneContacts.emplace(a, b);
                    if (bZone) zoneContacts.emplace(b, a);
                    break;
                }
        }
    }

    // ---- solid contacts ----

    // Points this near count as touching: Bullet keeps a resting contact
    // within a hair of zero, on either side, from step to step.
    static constexpr float kTouching = 0.01f;
    // A pair apart for fewer steps than this still touches: a settling
    // bounce or a scrape along a wall is one contact, not one a step.
    static constexpr uint64_t kApartSteps = 6;

    static bool isSolid(const btCollisionObject* o) {
        return o->getUserIndex() == kBodyEntry || o->getUserIndex() == kStaticSolid;
    }

    // How fast a party moved as the step began: a kinematic body's speed is
    // Bullet's estimate from its last move, the static world stands still.
    static glm::vec3 velocityOf(const btCollisionObject* o) {
        if (o->getUserIndex() != kBodyEntry) return glm::vec3(0.f);
        const auto* b = static_cast<const RigidBody::Body*>(o->getUserPointer());
        if (!b) return glm::vec3(0.f);
        if (b->kinematic) return gl(b->rigid->getLinearVelocity());
        return b->velocityBefore;
    }

    void recordVelocities() {
        for (auto& b : bodies)
            if (b->rigid && b->inWorld && !b->kinematic)
                b->velocityBefore = gl(b->rigid->getLinearVelocity());
    }

    // Every pair of solid parties touching after the step; those that did not
    // touch after the step before join the frame's contacts.
    void gatherSolidContacts() {
        struct Touch {
            std::pair<uint64_t, uint64_t> key;
            Contact contact;
        };
        std::vector<Touch> now;
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* man = dispatcher->getManifoldByIndexInternal(i);
            const btCollisionObject* o0 = man->getBody0();
            const btCollisionObject* o1 = man->getBody1();
            if (!isSolid(o0) || !isSolid(o1)) continue;
            int deepest = -1;
            for (int p = 0; p < man->getNumContacts(); ++p)
                if (man->getContactPoint(p).getDistance() <= kTouching &&
                    (deepest < 0 || man->getContactPoint(p).getDistance() <
                                        man->getContactPoint(deepest).getDistance()))
                    deepest = p;
            if (deepest < 0) continue;
            SceneObject* p0 = partyOf(o0);
            SceneObject* p1 = partyOf(o1);
            if (!p0 || !p1 || p0 == p1) continue;
            const btManifoldPoint& pt = man->getContactPoint(deepest);
            // Bullet's normal points from the second object towards the first.
            glm::vec3 normal = gl(pt.m_normalWorldOnB);
            const bool swap = p1->id() < p0->id();
            if (swap) {
                std::swap(p0, p1);
                std::swap(o0, o1);
                normal = -normal;
            }
            Touch t;
            t.key = {p0->id(), p1->id()};
            Contact& c = t.contact;
            c.a = Ref<SceneObject>(p0);
            c.b = Ref<SceneObject>(p1);
            c.point = (gl(pt.getPositionWorldOnA()) + gl(pt.getPositionWorldOnB())) * 0.5f;
            const float length = glm::length(normal);
            c.normal = length > 1e-6f ? normal / length : glm::vec3(0.f, 1.f, 0.f);
            c.velocityA = velocityOf(o0);
            c.velocityB = velocityOf(o1);
            c.impactSpeed = std::max(0.f, glm::dot(c.velocityA - c.velocityB, -c.normal));
            now.push_back(std::move(t));
        }
        std::stable_sort(now.begin(), now.end(),
                         [](const Touch& x, const Touch& y) { return x.key < y.key; });
        now.erase(std::unique(now.begin(), now.end(),
                              [](const Touch& x, const Touch& y) { return x.key == y.key; }),
                  now.end());
        ++solidStep;
        auto lately = [&](const std::pair<uint64_t, uint64_t>& key) {
            auto it = std::lower_bound(touchingSolids.begin(), touchingSolids.end(), key,
                                       [](const auto& e, const auto& k) { return e.first < k; });
            return it != touchingSolids.end() && it->first == key &&
                   solidStep - it->second <= kApartSteps;
        };
        std::vector<std::pair<std::pair<uint64_t, uint64_t>, uint64_t>> kept;
        kept.reserve(now.size() + touchingSolids.size());
        for (Touch& t : now) {
            if (!lately(t.key)) frameContacts.push_back(std::move(t.contact));
            kept.push_back({t.key, solidStep});
        }
        for (const auto& e : touchingSolids)
            if (solidStep - e.second < kApartSteps &&
                !std::binary_search(now.begin(), now.end(), Touch{e.first, {}},
                                    [](const Touch& x, const Touch& y) { return x.key < y.key; }))
                kept.push_back(e);
        std::sort(kept.begin(), kept.end());
        touchingSolids = std::move(kept);
    }

    void collectZone(btPairCachingGhostObject& zone, SceneObject* zoneParty,
                     std::vector<Pair>& out) {
        btBroadphasePairArray& pairs = zone.getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            const btBroadphasePair& pair = pairs[i];
            auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            auto* c = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            const btCollisionObject* other = a == &zone ? c : a;
            if (isZone(other)) continue;
            SceneObject* otherParty = partyOf(other);
            if (!otherParty || otherParty == zoneParty) continue;
            if (!zoneContacts.count({&zone, other})) continue;
            out.push_back({{zoneParty->id(), otherParty->id()},
                           Ref<SceneObject>(zoneParty),
                           Ref<SceneObject>(otherParty)});
        }
    }

    bool hasZone(SceneObject* o) {
        if (auto it = statics.find(o); it != statics.end() && it->second->zone) return true;
        if (auto* rb = o->getComponent<RigidBody>(); rb && rb->body_ && rb->body_->zone)
            return true;
        return false;
    }
    bool inWorld(SceneObject* o) {
        if (statics.count(o)) return true;
        if (auto* rb = o->getComponent<RigidBody>(); rb && rb->body_ && rb->body_->inWorld)
            return true;
        return false;
    }
    static bool contains(const std::vector<Pair>& v, const PairKey& k) {
        return std::binary_search(v.begin(), v.end(), Pair{k, {}, {}},
                                  [](const Pair& x, const Pair& y) { return x.key < y.key; });
    }
};

namespace {

void deliver(SceneObject* zone, SceneObject* other, bool enter) {
    auto callAll = [&](SceneObject* on, SceneObject* with) {
        std::vector<Ref<Component>> comps;
        for (auto& c : on->components()) comps.emplace_back(c.get());
        for (auto& ref : comps) {
            Component* c = ref.get();
            if (!c || !c->isActiveAndEnabled() || !with->alive()) continue;
            Scene::guarded(*c, enter ? "trigger enter" : "trigger exit", [&] {
                if (enter)
                    ComponentAccess::onTriggerEnter(*c, *with);
                else
                    ComponentAccess::onTriggerExit(*c, *with);
            });
        }
    };
    if (zone->alive() && other->alive()) callAll(zone, other);
    if (zone->alive() && other->alive()) callAll(other, zone);
}

}  // namespace

// ---- PhysicsWorld -----------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    impl_->create();
}

PhysicsWorld::~PhysicsWorld() {
    impl_->destroy();
}

PhysicsWorld* PhysicsWorld::get() {
    if (!Engine::exists()) return nullptr;
    return Engine::current().system<PhysicsWorld>();
}

void PhysicsWorld::sceneUnloading(Scene&) {
    impl_->destroy();
    impl_->detached = true;
    ++generation_;
}

void PhysicsWorld::sceneLoaded(Scene&) {
    if (impl_->world) impl_->destroy();
    impl_->create();
    ++generation_;
}

btDiscreteDynamicsWorld* PhysicsWorld::bulletWorld() const {
    return impl_->detached ? nullptr : impl_->world.get();
}

btRigidBody* PhysicsWorld::bulletBody(const RigidBody& body) {
    return body.body_ ? body.body_->rigid.get() : nullptr;
}

size_t PhysicsWorld::bodyCount() const {
    return impl_->bodies.size();
}
size_t PhysicsWorld::staticCount() const {
    impl_->applyColliderChanges();
    size_t n = 0;
    for (auto& [o, s] : impl_->statics) n += s->solid ? 1 : 0;
    return n;
}
uint64_t PhysicsWorld::staticBuilds() const {
    return impl_->staticBuilds;
}
size_t PhysicsWorld::triggerCount() const {
    impl_->applyColliderChanges();
    size_t n = 0;
    for (auto& [o, s] : impl_->statics) n += s->zone ? 1 : 0;
    for (auto& b : impl_->bodies) n += b->zone ? 1 : 0;
    return n;
}

void PhysicsWorld::bodyEnabled(RigidBody& rb) {
    Impl& m = *impl_;
    if (m.detached || !m.world || rb.body_) return;
    auto b = std::make_unique<RigidBody::Body>();
    b->component = &rb;
    b->object = &rb.gameObject();
    b->ref = Ref<SceneObject>(&rb.gameObject());
    rb.body_ = b.get();
    RigidBody::Body& ref = *b;
    m.bodies.push_back(std::move(b));
    m.rebuildBody(ref);
    // A body inside another body's tree takes its colliders from the outer one.
    if (SceneObject* parent = rb.gameObject().parent())
        if (RigidBody* outer = Impl::ownerOf(*parent); outer && outer->body_)
            m.rebuildBody(*outer->body_);
}

void PhysicsWorld::bodyDisabled(RigidBody& rb) {
    Impl& m = *impl_;
    if (!rb.body_) return;
    RigidBody::Body* b = rb.body_;
    rb.body_ = nullptr;
    m.removeBodyObjects(*b);
    std::erase_if(m.bodies, [&](const auto& p) { return p.get() == b; });
    if (m.detached || !m.world) return;
    // Its colliders go back to whoever owns them now.
    SceneObject& o = rb.gameObject();
    if (o.alive() && o.activeInHierarchy()) {
        std::set<RigidBody*> rebuilt;
        m.refreshTree(o, rebuilt);
    }
}

void PhysicsWorld::kinematicChanged(RigidBody& rb) {
    Impl& m = *impl_;
    RigidBody::Body* b = rb.body_;
    if (!b || m.detached || b->kinematic == rb.isKinematic_) return;
    // A flag flip alone leaves a body added as kinematic frozen: take it out,
    // change flags and mass, put it back in.
    m.world->removeRigidBody(b->rigid.get());
    b->inWorld = false;
    const btTransform t = toBt(m.bodyFrame(rb));
    b->rigid->setWorldTransform(t);
    b->rigid->setInterpolationWorldTransform(t);
    m.applyMassProperties(*b);
    m.addToWorld(*b);
    b->current = b->previous = worldPose(rb.gameObject());
    b->stamp = transformStamp(rb.gameObject());
}

void PhysicsWorld::colliderChanged(Collider& c) {
    Impl& m = *impl_;
    if (m.detached || !m.world) return;
    m.colliderChanged(c.gameObject());
}

void PhysicsWorld::fixedColliderMoved(Collider& c) {
    Impl& m = *impl_;
    if (m.detached || !m.world) return;
    m.staticMoved(c.gameObject());
}

void PhysicsWorld::input() {
    impl_->frameContacts.clear();
    if (!Engine::exists()) return;
    impl_->accumulator += Engine::current().deltaTime();
}

const std::vector<Contact>& PhysicsWorld::contacts() const {
    return impl_->frameContacts;
}

SceneObject* Contact::other(const SceneObject& self) const {
    if (a.get() == &self) return b.get();
    if (b.get() == &self) return a.get();
    return nullptr;
}

glm::vec3 Contact::velocityOf(const SceneObject& self) const {
    return a.get() == &self ? velocityA : velocityB;
}

glm::vec3 Contact::towardsOther(const SceneObject& self) const {
    return a.get() == &self ? -normal : normal;
}

void PhysicsWorld::fixedStep(double dt) {
    Impl& m = *impl_;
    m.accumulator -= dt;
    if (m.detached || !m.world) return;
    m.syncBeforeStep();
    // Bullet moves a proxy that stood still two steps into its tree of
    // fixed ones, one insertion at a time; the tree is rebuilt after that.
    if (m.treeChanges >= 64 && ++m.treeSteps > 2) {
        m.treeChanges = 0;
        m.treeSteps = 0;
        m.broadphase->optimize();
    }
    m.recordVelocities();
    m.world->stepSimulation(btScalar(dt), 0);
    ++steps_;
    m.afterStep(dt);
    m.gatherSolidContacts();

    // Trigger zones: what touches now, against what touched after the last step.
    std::vector<Impl::Pair> now;
    m.gatherZoneContacts();
    for (StaticEntry* s : m.staticZones()) m.collectZone(*s->zone, s->object, now);
    for (auto& b : m.bodies)
        if (b->zone) m.collectZone(*b->zone, b->object, now);
    std::sort(now.begin(), now.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    now.erase(std::unique(now.begin(), now.end(),
                          [](const auto& a, const auto& b) { return a.key == b.key; }),
              now.end());

    std::vector<Impl::Pair> exits, enters;
    for (auto& p : m.touching) {
        if (Impl::contains(now, p.key)) continue;
        SceneObject* zone = p.zone.get();
        SceneObject* other = p.other.get();
        // A zone or collider that was hidden, disabled or destroyed reports
        // nothing: the pair is forgotten.
        if (!zone || !other || !zone->activeInHierarchy() || !other->activeInHierarchy()) continue;
        if (!m.hasZone(zone) || !m.inWorld(other)) continue;
        if (Impl::contains(m.scripted, p.key)) continue;
        exits.push_back(p);
    }
    for (auto& p : now)
        if (!Impl::contains(m.touching, p.key) && !Impl::contains(m.scripted, p.key))
            enters.push_back(p);
    m.touching = now;

    const uint64_t gen = generation_;
    for (auto& p : exits) {
        if (generation_ != gen) return;
        if (p.zone && p.other) deliver(p.zone.get(), p.other.get(), false);
    }
    for (auto& p : enters) {
        if (generation_ != gen) return;
        if (p.zone && p.other) deliver(p.zone.get(), p.other.get(), true);
    }
}

void PhysicsWorld::afterUpdate() {
    Impl& m = *impl_;
    const double fixed = Time::fixedDeltaTime();
    m.accumulator = std::clamp(m.accumulator, 0.0, fixed);
    if (m.detached) return;
    const float alpha = float(m.accumulator / fixed);
    for (auto& bp : m.bodies) {
        RigidBody::Body& b = *bp;
        if (!b.component->interpolate_ || b.kinematic || b.isStatic) continue;
        // Moved by someone else since the step: theirs wins.
        if (transformStamp(b.component->gameObject()) != b.stamp) continue;
        const Pose shown{glm::mix(b.previous.position, b.current.position, alpha),
                         nlerp(b.previous.rotation, b.current.rotation, alpha)};
        m.writeBack(b, shown);
    }
}

SceneObject& PhysicsWorld::triggerParty(SceneObject& object) {
    for (SceneObject* p = &object; p; p = p->parent())
        if (p->getComponent<RigidBody>()) return *p;
    return object;
}

void PhysicsWorld::scriptedEnter(SceneObject& moverIn, SceneObject& zone) {
    SceneObject& mover = triggerParty(moverIn);
    Impl& m = *impl_;
    Impl::Pair p{{zone.id(), mover.id()}, Ref<SceneObject>(&zone), Ref<SceneObject>(&mover)};
    if (!Impl::contains(m.scripted, p.key)) {
        m.scripted.push_back(p);
        std::sort(m.scripted.begin(), m.scripted.end(),
                  [](const auto& a, const auto& b) { return a.key < b.key; });
    }
    deliver(&zone, &mover, true);
}

void PhysicsWorld::scriptedLeave(SceneObject& moverIn, SceneObject& zone) {
    SceneObject& mover = triggerParty(moverIn);
    Impl& m = *impl_;
    const Impl::PairKey key{zone.id(), mover.id()};
    std::erase_if(m.scripted, [&](const auto& p) { return p.key == key; });
    // Still overlapping for real: the next step reports it entering again.
    std::erase_if(m.touching, [&](const auto& p) { return p.key == key; });
    deliver(&zone, &mover, false);
}

namespace {
// The Bullet body of `ignore`, which a query passes through.
const btCollisionObject* skipped(const SceneObject* ignore) {
    if (ignore)
        if (auto* rb = ignore->getComponent<RigidBody>(); rb && rb->body())
            return PhysicsWorld::bulletBody(*rb);
    return nullptr;
}
}  // namespace

RaycastHit PhysicsWorld::sphereCast(const glm::vec3& from, float radius, const glm::vec3& direction,
                                    float maxDistance, const SceneObject* ignore,
                                    bool staticOnly) const {
    RaycastHit out;
    Impl& m = *impl_;
    if (m.detached || !m.world || !(maxDistance > 0) || !(radius > 0) ||
        !(glm::dot(direction, direction) > 0))
        return out;
    m.applyColliderChanges();
    const glm::vec3 dir = glm::normalize(direction);
    const btCollisionObject* skip = skipped(ignore);
    // Bullet's sweep misses what the sphere starts in; that counts as a hit at once.
    if (const auto inside = overlapSphere(from, radius, ignore, staticOnly); !inside.empty()) {
        out.hit = true;
        out.point = from;
        out.normal = -dir;
        out.object = inside.front();
        return out;
    }
    const btSphereShape sphere(radius);
    const btTransform a(btQuaternion::getIdentity(), bt(from));
    const btTransform b(btQuaternion::getIdentity(), bt(from + dir * maxDistance));
    SolidSweepCallback cb(a.getOrigin(), b.getOrigin(), skip, staticOnly);
    m.world->convexSweepTest(&sphere, a, b, cb);
    if (!cb.hasHit()) return out;
    out.hit = true;
    out.point = gl(cb.m_hitPointWorld);
    out.normal = gl(cb.m_hitNormalWorld);
    out.distance = cb.m_closestHitFraction * maxDistance;
    out.object = Impl::partyOf(cb.m_hitCollisionObject);
    return out;
}

std::vector<SceneObject*> PhysicsWorld::overlapSphere(const glm::vec3& centre, float radius,
                                                      const SceneObject* ignore,
                                                      bool staticOnly) const {
    std::vector<SceneObject*> out;
    Impl& m = *impl_;
    if (m.detached || !m.world || !(radius > 0)) return out;
    m.applyColliderChanges();
    btSphereShape probe(radius);
    btCollisionObject at;
    at.setCollisionShape(&probe);
    at.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(centre)));
    SolidOverlapCallback cb(skipped(ignore), staticOnly);
    m.world->contactTest(&at, cb);
    for (const btCollisionObject* o : cb.touched) {
        if (o == &at) continue;
        SceneObject* party = Impl::partyOf(o);
        if (party && std::find(out.begin(), out.end(), party) == out.end()) out.push_back(party);
    }
    std::sort(out.begin(), out.end(),
              [](const SceneObject* x, const SceneObject* y) { return x->id() < y->id(); });
    return out;
}

RaycastHit PhysicsWorld::raycast(const glm::vec3& from, const glm::vec3& direction,
                                 float maxDistance, const SceneObject* ignore) const {
    RaycastHit out;
    Impl& m = *impl_;
    if (m.detached || !m.world || !(maxDistance > 0)) return out;
    m.applyColliderChanges();
    const glm::vec3 dir = glm::normalize(direction);
    const btVector3 a = bt(from), b = bt(from + dir * maxDistance);
    SolidRayCallback cb(a, b, skipped(ignore));
    m.world->rayTest(a, b, cb);
    if (!cb.hasHit()) return out;
    out.hit = true;
    out.point = gl(cb.m_hitPointWorld);
    out.normal = gl(cb.m_hitNormalWorld);
    out.distance = cb.m_closestHitFraction * maxDistance;
    out.object = Impl::partyOf(cb.m_collisionObject);
    return out;
}

BUSLINE_ENGINE_SYSTEM(PhysicsWorld);

}  // namespace busline
