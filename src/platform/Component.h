#pragma once
// Components: the behaviour attached to scene objects.
//
// Lifecycle, as the scene drives it:
//   awake()       once, when the object is first shown in the hierarchy (at scene
//                 load this happens for every shown object before anything starts)
//   onEnable()    each time the component becomes enabled on a shown object
//   start()       once, before the component's first update
//   fixedUpdate() each fixed physics step
//   update()      each frame, in creation order
//   lateUpdate()  each frame, after sequences and tweens (cameras)
//   onDisable()   each time it stops being enabled and shown
//   onDestroy()   when it or its object is destroyed, or the scene unloads
//   onTriggerEnter/onTriggerExit(other) when a collider enters or leaves a zone
//   onTransformChanged() when its object's world transform may have changed,
//                 for components that watch it (see watchTransform)
//   onMoved()     when its object's world transform changes after it was last
//                 read, for components that watch moves (see watchMoves)
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Ref.h"
#include "platform/Sequence.h"

namespace busline {

class SceneObject;
class Scene;
struct TypeInfo;
// Each component type declares `static void reflect(TypeBuilder<T>& type);`
// and defines it with BUSLINE_REGISTER (platform/Registry.h).
template <class T>
class TypeBuilder;

class Component : public Lifetime {
public:
    static const char* staticKindName() { return "component"; }
    Component() = default;
    ~Component() override;

    SceneObject& gameObject() const { return *object_; }
    Scene& scene() const;
    const TypeInfo& type() const { return *type_; }
    const std::string& typeName() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled and on an object shown in the hierarchy: the component is running.
    bool isActiveAndEnabled() const;

    template <class T>
    T* getComponent() const;

    // Starts a sequence owned by this component: runs it at once up to its first
    // wait. Refused (with a log line) when the object is not shown.
    SequenceHandle startSequence(Sequence sequence);
    void stopAllSequences();

protected:
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    // A component that does not override a per-frame step reaches these once;
    // the scene then stops calling it there.
    virtual void fixedUpdate() { idleSteps_ |= kIdleFixedUpdate; }
    virtual void update() { idleSteps_ |= kIdleUpdate; }
    virtual void lateUpdate() { idleSteps_ |= kIdleLateUpdate; }
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(SceneObject& /*other*/) {}
    virtual void onTriggerExit(SceneObject& /*other*/) {}
    virtual void onTransformChanged() {}
    // Components that keep a copy of where their object is ask to be told when
    // it moves: by itself, with a parent, or to another parent.
    void watchTransform(bool on);
    // Components that must hear of every move, however many a frame, and that
    // read the transform each time they hear (the physics keeping fixed
    // colliders where their objects are), ask for onMoved(): it comes when the
    // object's world transform changes for the first time since it was read.
    virtual void onMoved() {}
    void watchMoves(bool on);

    static WaitSeconds wait(double seconds) { return {seconds}; }
    static WaitRealtime waitRealtime(double seconds) { return {seconds}; }
    static WaitNextFrame nextFrame() { return {}; }

private:
    friend class SceneObject;
    friend class Scene;
    friend class SequenceScheduler;
    friend struct ComponentAccess;

    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool running_ = false;  // between onEnable and onDisable
    bool pendingStart_ = false;
    bool destroyed_ = false;
    bool isTemplate_ = false;
    bool watchesTransform_ = false;
    bool watchesMoves_ = false;
    enum : uint8_t { kIdleFixedUpdate = 1, kIdleUpdate = 2, kIdleLateUpdate = 4 };
    uint8_t idleSteps_ = 0;
    uint64_t creationIndex_ = 0;
    std::vector<uint64_t> sequences_;
};

// The scene and the physics call the protected lifecycle through this.
struct ComponentAccess {
    static void awake(Component& c) { c.awake(); }
    static void onEnable(Component& c) { c.onEnable(); }
    static void start(Component& c) { c.start(); }
    static void fixedUpdate(Component& c) { c.fixedUpdate(); }
    static void update(Component& c) { c.update(); }
    static void lateUpdate(Component& c) { c.lateUpdate(); }
    static void onDisable(Component& c) { c.onDisable(); }
    static void onDestroy(Component& c) { c.onDestroy(); }
    static void onTriggerEnter(Component& c, SceneObject& o) { c.onTriggerEnter(o); }
    static void onTriggerExit(Component& c, SceneObject& o) { c.onTriggerExit(o); }
    static bool started(const Component& c) { return c.started_; }
    static bool isTemplate(const Component& c) { return c.isTemplate_; }
    static uint64_t creationIndex(const Component& c) { return c.creationIndex_; }
};

}  // namespace busline

#include "platform/SceneObject.h"

namespace busline {
template <class T>
T* Component::getComponent() const {
    return object_->getComponent<T>();
}
}  // namespace busline
