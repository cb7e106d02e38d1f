/*
 * Keeps a tree of objects whose local transforms are stored and whose world transforms are worked
 * out only when read. A local setter stores its value, marks the object and those below it stale,
 * then tells the watching components; world setters first convert their value into the parent's
 * space. A read refreshes the parents first, then caches the result until the next move. Shown
 * flags run down the same tree, and the scene is told of each object whose effective state flips.
 */
#include "platform/SceneObject.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Component.h"
#include "platform/Log.h"
#include "platform/MathUtil.h"
#include "platform/Scene.h"

namespace busline {

namespace {
// Starts above the 0 in a new object's toldInRound_, so an object can be told before
// transformsRead() has ever been called.
uint64_t gReadRound = 1;
// Shared by all objects, so each refreshWorld() gets a number not used before. The first is 1,
// which leaves 0 for "never taken", as in a new WorldInverse.
uint64_t gWorldVersions = 0;
}  // namespace

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {
    id_ = scene.nextObjectId();
}

SceneObject::~SceneObject() {
    markDead();
    // Children first, then our components, so nothing sees a half-torn parent.
    children_.clear();
    components_.clear();
}

// Defined here because the header only forward-declares Component and its templates still need
// this test.
bool SceneObject::isLive(const Component& c) {
    return c.alive();
}

// A template only records the flag. Under a hidden parent the flag is recorded as well, but the
// refresh then finds no change and tells nobody.
void SceneObject::setActive(bool active) {
    if (destroyed_ || activeSelf_ == active) return;
    activeSelf_ = active;
    if (isTemplate_) return;
    const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    refreshActiveInHierarchy(parentActive);
}

void SceneObject::refreshActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    // Children take only this value from above, so when it has not changed nothing below can
    // change either.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // Shown parents before children on the way up, children before parents on
    // the way down, as callbacks expect.
    if (now) {
        scene_->objectActivated(*this);
        // Walks by index and reads the size anew each time, because a callback may add or remove
        // children and so invalidate an iterator.
        for (size_t i = 0; i < childPtrs_.size(); ++i)
            if (i < childPtrs_.size()) childPtrs_[i]->refreshActiveInHierarchy(true);
    } else {
        for (size_t i = 0; i < childPtrs_.size(); ++i)
            if (i < childPtrs_.size()) childPtrs_[i]->refreshActiveInHierarchy(false);
        scene_->objectDeactivated(*this);
    }
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldTransform) {
    if (parent == parent_ || parent == this || destroyed_) return;
    // Climbs from the new parent to the root. Meeting this object on the way would close a loop,
    // and path() and the refresh functions would never reach a root.
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) {
            Log::error("cannot make " + name_ + " a child of its own descendant");
            return;
        }
    // Read before parent_ changes, since both results depend on the old parent.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    // Holds the ownership while the object is in neither list; the raw pointer lists must change
    // together with the owning ones.
    std::unique_ptr<SceneObject> self = scene_->detach(*this);
    if (parent) {
        parent->children_.push_back(std::move(self));
        parent->childPtrs_.push_back(this);
    } else {
        scene_->roots_.push_back(std::move(self));
        scene_->rootPtrs_.push_back(this);
    }
    parent_ = parent;
    markWorldStale();
    if (keepWorldTransform) {
        // Position and rotation are kept, scale is not: an object at world (4,0,0) put under an
        // unrotated parent at the origin with scale 2 gets local position (2,0,0) and appears
        // twice as large.
        setPosition(worldPos);
        setRotation(worldRot);
    }
    // The scale, and anything the parent does from now on, came with the new parent.
    worldTransformChanged();
    if (!isTemplate_) refreshActiveInHierarchy(parent ? parent->activeInHierarchy_ : true);
}

SceneObject* SceneObject::findChild(const std::string& name) const {
    for (auto* c : childPtrs_)
        if (c->name_ == name) return c;
    return nullptr;
}

std::string SceneObject::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

void SceneObject::touchTransform() {
    ++transformVersion_;
    markWorldStale();
    worldTransformChanged();
}

void SceneObject::markWorldStale() {
    // Both flags must be set to stop here. After refreshRotation() alone the rotation is fresh
    // while the matrix is still stale, and the next move has to pass down again.
    if (worldStale_ && rotationStale_) return;
    worldStale_ = true;
    rotationStale_ = true;
    // A fresh object's parents are all fresh, so no move of it or of a parent
    // after a read can pass it by.
    if (moveWatchers_ > 0)
        for (size_t i = 0; i < components_.size(); ++i) {
            Component& c = *components_[i];
            if (c.watchesMoves_ && c.alive()) c.onMoved();
        }
    for (SceneObject* child : childPtrs_) child->markWorldStale();
}

// Climbs only as far as the first parent with a fresh rotation and leaves worldStale_ as it is, so
// no matrix is built. Normalizing keeps rounding errors from growing with depth.
void SceneObject::refreshRotation() const {
    if (!rotationStale_) return;
    if (parent_) {
        parent_->refreshRotation();
        worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
    } else {
        worldRotation_ = localRotation_;
    }
    rotationStale_ = false;
}

// Allocated on first use, so objects that never serve as parent in a world placement carry only a
// null pointer. A different version means the matrix was rebuilt since the inverse was taken.
const glm::mat4& SceneObject::worldInverse() const {
    refreshWorld();
    if (!worldInverse_) worldInverse_ = std::make_unique<WorldInverse>();
    if (worldInverse_->version != worldVersion_) {
        worldInverse_->matrix = glm::inverse(world_);
        worldInverse_->version = worldVersion_;
    }
    return worldInverse_->matrix;
}

void SceneObject::refreshWorld() const {
    if (!worldStale_) return;
    // Applied right to left: scale, then rotation, then translation. With scale 2, no rotation and
    // position (1,0,0), the local point (1,0,0) lands on (3,0,0).
    const glm::mat4 local = glm::translate(glm::mat4(1.f), localPosition_) *
                            glm::mat4_cast(localRotation_) *
                            glm::scale(glm::mat4(1.f), localScale_);
    if (parent_) {
        parent_->refreshWorld();
        world_ = parent_->world_ * local;
        worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
        // Multiplied axis by axis, without regard to rotations in between, so below a rotated and
        // unevenly scaled parent it is only an approximation of the matrix.
        worldScale_ = parent_->worldScale_ * localScale_;
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    worldVersion_ = ++gWorldVersions;
    worldStale_ = false;
    rotationStale_ = false;
}

void SceneObject::transformsRead() {
    // Makes the round stored in every object out of date at once, without visiting them.
    ++gReadRound;
}

void SceneObject::worldTransformChanged() {
    // Told already this round: so were all the children it had then, and a
    // child gained since was either moved here (and told) or is new, and a new
    // component's first copy is read after this anyway.
    if (toldInRound_ == gReadRound) return;
    // Set before the callbacks, so a callback that moves this object again does not start a second
    // round of telling.
    toldInRound_ = gReadRound;
    if (transformWatchers_ > 0)
        for (size_t i = 0; i < components_.size(); ++i) {
            Component& c = *components_[i];
            if (c.watchesTransform_ && c.alive()) c.onTransformChanged();
        }
    for (SceneObject* child : childPtrs_) child->worldTransformChanged();
}

void SceneObject::setLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    touchTransform();
}
void SceneObject::setLocalRotation(const glm::quat& q) {
    // Normalized because the matrix and the inverse in setRotation() expect a pure rotation; a
    // longer quaternion would bring scale into them.
    localRotation_ = glm::normalize(q);
    touchTransform();
}
void SceneObject::setLocalScale(const glm::vec3& s) {
    localScale_ = s;
    touchTransform();
}

glm::mat4 SceneObject::localToWorld() const {
    refreshWorld();
    return world_;
}

// Needs only the parent's matrix, so reading the position after each small move does not rebuild
// this object's own.
glm::vec3 SceneObject::position() const {
    if (!parent_) return localPosition_;
    parent_->refreshWorld();
    return glm::vec3(parent_->world_ * glm::vec4(localPosition_, 1.f));
}

glm::quat SceneObject::rotation() const {
    refreshRotation();
    return worldRotation_;
}

glm::vec3 SceneObject::lossyScale() const {
    refreshWorld();
    return worldScale_;
}

void SceneObject::setPosition(const glm::vec3& p) {
    if (!parent_) return setLocalPosition(p);
    // The inverse of position(): with an unrotated parent at (10,0,0) of scale 2, the world point
    // (14,0,0) becomes local (2,0,0).
    setLocalPosition(glm::vec3(parent_->worldInverse() * glm::vec4(p, 1.f)));
}

void SceneObject::setRotation(const glm::quat& q) {
    if (!parent_) return setLocalRotation(q);
    // World rotation is parent times local, so the parent's inverse goes on the left. Under a
    // parent turned 90 degrees about y, a wanted 120 degrees about y is stored as 30.
    setLocalRotation(glm::inverse(parent_->rotation()) * q);
}

glm::vec3 SceneObject::eulerAngles() const {
    return quatToEulerDegrees(rotation());
}
void SceneObject::setEulerAngles(const glm::vec3& d) {
    setRotation(eulerDegreesToQuat(d));
}
glm::vec3 SceneObject::localEulerAngles() const {
    return quatToEulerDegrees(localRotation_);
}
void SceneObject::setLocalEulerAngles(const glm::vec3& d) {
    setLocalRotation(eulerDegreesToQuat(d));
}

glm::vec3 SceneObject::forward() const {
    return rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 SceneObject::right() const {
    return rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 SceneObject::up() const {
    return rotation() * glm::vec3(0, 1, 0);
}

// Gives the first match in the order of attachment, passing over components that are dead but
// still in the list.
Component* SceneObject::getComponent(const std::string& typeName) const {
    for (auto& c : components_)
        if (c->alive() && c->type().isA(typeName)) return c.get();
    return nullptr;
}

Component* SceneObject::addComponent(const std::string& typeName) {
    const TypeInfo* t = Registry::instance().find(typeName);
    // A type can be registered without a create function; it can be looked up but not made by
    // name.
    if (!t || !t->create) {
        Log::error("unknown component type " + typeName);
        return nullptr;
    }
    return attach(t->create(), *t);
}

// On a destroyed object the component is freed on return and the caller gets null. The type is
// kept by address, so it must outlive the component.
Component* SceneObject::attach(std::unique_ptr<Component> c, const TypeInfo& type) {
    if (destroyed_) return nullptr;
    Component* raw = c.get();
    raw->object_ = this;
    raw->type_ = &type;
    raw->isTemplate_ = isTemplate_;
    components_.push_back(std::move(c));
    // Comes last, when the component has its object and type and is in the list. Components of
    // templates are not announced to the scene.
    if (!isTemplate_) scene_->componentAttached(*raw);
    return raw;
}

}  // namespace busline
