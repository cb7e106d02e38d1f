#pragma once
// A scene: the live objects, the templates kept out of it until copied in, the
// components in creation order, and the sequences they started.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/Component.h"
#include "platform/SceneObject.h"
#include "platform/SequenceScheduler.h"

namespace busline {

class Scene {
public:
    Scene(std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }

    // Creating objects. A new object is shown and at the root unless a parent is
    // given. Templates are objects kept out of the scene: never awake, never
    // updated, never found by queries, only copied.
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
    SceneObject& createTemplate(std::string name, SceneObject* parent = nullptr);
    // Copies an object (a template or a live one) with all its descendants and
    // components into the scene. References inside the copied tree are remapped
    // to the copies. The copies' creation steps run at once.
    SceneObject& instantiate(const SceneObject& original, SceneObject* parent = nullptr);
    SceneObject& instantiate(const SceneObject& original, const glm::vec3& position,
                             const glm::quat& rotation, SceneObject* parent = nullptr);

    // Destroying counts as absent at once: the object leaves its parent, every
    // Ref to it reads null, its sequences end. Memory is released at the end of
    // the frame.
    void destroy(SceneObject& object);
    void destroy(Component& component);

    const std::vector<SceneObject*>& roots() const { return rootPtrs_; }
    const std::vector<SceneObject*>& templates() const { return templatePtrs_; }
    SceneObject* find(const std::string& name) const;  // live objects, shown or hidden
    // "A/B/C" from a root.
    SceneObject* findPath(const std::string& path) const;
    std::vector<SceneObject*> findAllWithTag(const std::string& tag) const;
    void forEachObject(const std::function<void(SceneObject&)>& fn) const;

    // Components in creation order. Destroyed ones stay listed (not alive())
    // until the end of the frame; the typed queries below leave them out.
    const std::vector<Component*>& components() const { return components_; }
    // Asked every frame by engine systems and the UI: the answer for a type is
    // kept until a component is added or destroyed.
    template <class T>
    std::vector<T*> componentsOfType() const {
        const std::vector<void*>& found =
            ofType(typeid(T), [](Component* c) -> void* { return dynamic_cast<T*>(c); });
        std::vector<T*> out;
        out.reserve(found.size());
        for (void* p : found) out.push_back(static_cast<T*>(p));
        return out;
    }
    template <class T>
    T* findComponent() const {
        for (auto* c : components_)
            if (c && c->alive())
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }

    SequenceScheduler& sequences() { return sequences_; }

    // Frame steps the engine calls, in frame order.
    void runPendingStarts();
    void fixedUpdate();
    void update();
    void lateUpdate();
    void releaseDestroyed();
    // Awakens everything shown and runs the start steps: the end of a load.
    void awakeAll();
    // Destroys every object: the scene is being replaced.
    void unload();

    // Lifecycle plumbing used by SceneObject.
    void componentAttached(Component& c);
    void objectActivated(SceneObject& o);
    void objectDeactivated(SceneObject& o);
    void componentEnabledChanged(Component& c);
    uint64_t nextObjectId() { return ++objectIds_; }
    bool awakening() const { return awake_; }

    // Runs a component callback, reporting what it throws in the log instead of
    // letting it escape the frame.
    template <class Fn>
    static void guarded(const Component& c, const char* what, Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportThrown(c, what, e);
        }
    }

private:
    friend class SceneObject;
    static void reportThrown(const Component& c, const char* what, const std::exception& e);
    void activate(Component& c);
    void awaken(Component& c);
    void copyTree(const SceneObject& src, SceneObject& dst,
                  std::vector<std::pair<const SceneObject*, SceneObject*>>& objects,
                  std::vector<std::pair<const Component*, Component*>>& comps);
    void deactivate(Component& c);
    void destroyTree(SceneObject& o);
    // A component's end: its sequences stop, it is disabled and told, then absent.
    void tearDown(Component& c);
    std::unique_ptr<SceneObject> detach(SceneObject& o);
    const std::vector<void*>& ofType(std::type_index type, void* (*cast)(Component*)) const;
    void membershipChanged() { ++membership_; }
    // A component came or went: the typed lists that were up to date take it
    // in or let it go, rather than being made again from every component.
    void joined(Component& c);
    void left(Component& c);

    std::string name_;
    int buildIndex_;
    bool awake_ = false;  // true once the load has awakened the scene
    bool unloading_ = false;
    uint64_t objectIds_ = 0;
    uint64_t componentIds_ = 0;
    std::vector<std::unique_ptr<SceneObject>> roots_;
    std::vector<SceneObject*> rootPtrs_;
    std::vector<std::unique_ptr<SceneObject>> templates_;
    std::vector<SceneObject*> templatePtrs_;
    std::vector<Component*> components_;  // nulls where destroyed, compacted per frame
    bool componentsDirty_ = false;
    std::vector<Component*> pendingStart_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    SequenceScheduler sequences_;
    // The typed queries' answers, each as of a count of membership changes.
    uint64_t membership_ = 0;
    struct TypedList {
        uint64_t membership = ~uint64_t(0);
        std::vector<void*> items;
        void* (*cast)(Component*) = nullptr;
    };
    mutable std::unordered_map<std::type_index, TypedList> typed_;
    // For each per-frame step, the components that have started and have the
    // step, in creation order. Hidden ones stay listed and are passed over (a
    // component shown again by one listed before it is called in the same
    // step); one never started is not listed, so the many that stay hidden
    // from the load on cost nothing.
    std::vector<Component*> steps_[3];
    void listStarted(Component& c);
    template <class Call>
    void runStep(int step, uint8_t idleBit, const char* what, Call call);
};

}  // namespace busline
