/*
 * Runs a scene's object tree and the life cycle of its components, from creation and cloning to
 * destruction. Once the scene is awake, components on shown objects are awakened and enabled, then
 * queued until runPendingStarts() starts them and lists them for the update steps. Destroying
 * takes two stages: destroy() runs the callbacks and parks the memory in a graveyard, and
 * releaseDestroyed() later purges the raw pointer lists and frees it. Lookups by type are cached
 * and compared with a membership stamp that changes as components come and go.
 */
#include "platform/Scene.h"

#include <algorithm>
#include <functional>

#include "platform/Log.h"
#include "platform/Registry.h"

namespace busline {

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() {
    // Done in the destructor's body, while every member still exists, because the callbacks it
    // runs can reach back into the scene.
    unload();
}

void Scene::reportThrown(const Component& c, const char* what, const std::exception& e) {
    Log::error(c.typeName() + " on " + c.gameObject().path() + " (" + what + "): " + e.what());
}

SceneObject& Scene::createObject(std::string name, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = obj.get();
    if (parent) {
        raw->isTemplate_ = parent->isTemplate_;
        raw->parent_ = parent;
        // The owning list and the raw pointer list are filled in the same order, here and for the
        // roots. detach() relies on this when it erases the same index from both.
        parent->children_.push_back(std::move(obj));
        parent->childPtrs_.push_back(raw);
    } else {
        roots_.push_back(std::move(obj));
        rootPtrs_.push_back(raw);
    }
    // A root is shown at once, a child only if its parent is. Objects within templates are left
    // out, so creating them never shows them.
    if (!raw->isTemplate_) raw->activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
    return *raw;
}

SceneObject& Scene::createTemplate(std::string name, SceneObject* parent) {
    // A child takes its template flag from the parent, so only a root template needs the separate
    // lists.
    if (parent) return createObject(std::move(name), parent);
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = obj.get();
    raw->isTemplate_ = true;
    templates_.push_back(std::move(obj));
    templatePtrs_.push_back(raw);
    return *raw;
}

// Redirects references inside the copied tree from the originals to their copies, descending into
// lists and binding arguments. References to anything outside the tree match no pair and stay as
// they are: a list holding a child of the original and an outside object ends up holding the
// copied child and the same outside object.
static void remap(Value& v, const std::vector<std::pair<const SceneObject*, SceneObject*>>& objects,
                  const std::vector<std::pair<const Component*, Component*>>& comps) {
    switch (v.kind()) {
        case ValueKind::Object: {
            SceneObject* o = v.asObject();
            for (auto& [from, to] : objects)
                if (from == o) return void(v = Value(Ref<SceneObject>(to)));
            return;
        }
        case ValueKind::Component: {
            Component* c = v.asComponent();
            for (auto& [from, to] : comps)
                if (from == c) return void(v = Value(Ref<Component>(to)));
            return;
        }
        case ValueKind::List:
            for (auto& e : std::get<ValueList>(v.v)) remap(e, objects, comps);
            return;
        case ValueKind::Binding: {
            auto& b = std::get<Binding>(v.v);
            for (auto& [from, to] : objects)
                if (from == b.target.get()) b.target = Ref<SceneObject>(to);
            for (auto& a : b.args) remap(a, objects, comps);
            return;
        }
        default:
            return;
    }
}

// Copies the hierarchy and attaches fresh components, recording each original with its copy. Field
// values are left to instantiate(), since a field may refer to an object or component that is
// copied later in the walk.
void Scene::copyTree(const SceneObject& src, SceneObject& dst,
                     std::vector<std::pair<const SceneObject*, SceneObject*>>& objects,
                     std::vector<std::pair<const Component*, Component*>>& comps) {
    objects.emplace_back(&src, &dst);
    dst.tag_ = src.tag_;
    dst.localPosition_ = src.localPosition_;
    dst.localRotation_ = src.localRotation_;
    dst.localScale_ = src.localScale_;
    dst.markWorldStale();
    for (auto& c : src.components_) {
        // Destroyed components are not copied, nor are those whose type has no create function.
        if (!c->alive() || !c->type_->create) continue;
        Component* copy = dst.attach(c->type_->create(), *c->type_);
        copy->enabled_ = c->enabled_;
        comps.emplace_back(c.get(), copy);
    }
    for (SceneObject* child : src.childPtrs_) {
        SceneObject& d = createObject(child->name_, &dst);
        // The child's own setting is kept, but it counts as hidden until the root of the copy is
        // shown.
        d.activeSelf_ = child->activeSelf_;
        d.activeInHierarchy_ = false;
        copyTree(*child, d, objects, comps);
    }
}

SceneObject& Scene::instantiate(const SceneObject& original, SceneObject* parent) {
    return instantiate(original, original.localPosition_, original.localRotation_, parent);
}

SceneObject& Scene::instantiate(const SceneObject& original, const glm::vec3& position,
                                const glm::quat& rotation, SceneObject* parent) {
    // Build the copy hidden, so that no creation step runs before its fields are
    // set, then show it as the original was.
    SceneObject& root = createObject(original.name_ + "(Clone)", parent);
    root.activeSelf_ = false;
    root.activeInHierarchy_ = false;
    std::vector<std::pair<const SceneObject*, SceneObject*>> objects;
    std::vector<std::pair<const Component*, Component*>> comps;
    copyTree(original, root, objects, comps);
    // This second pass needs the complete pair lists, so that remap() can resolve references in
    // either direction between parents and children.
    for (auto& [from, to] : comps) {
        for (const FieldInfo* f : from->type_->allFields()) {
            if (f->readOnly || !f->serialized || !f->set || !f->get) continue;
            Value v = f->get(const_cast<Component&>(*from));
            remap(v, objects, comps);
            f->set(*to, v);
        }
    }
    if (parent) {
        root.setPosition(position);
        root.setRotation(rotation);
    } else {
        root.setLocalPosition(position);
        root.setLocalRotation(rotation);
    }
    // Showing the root last lets the creation steps see the copied fields and the final pose. A
    // copy of an inactive original stays hidden.
    if (original.activeSelf_) root.setActive(true);
    return root;
}

// Returns the cached list itself, in creation order. joined() and left() edit it in place, so a
// caller must not attach or destroy components while iterating over it. The items are whatever
// cast returned, which need not be the same address as the Component.
const std::vector<void*>& Scene::ofType(std::type_index type, void* (*cast)(Component*)) const {
    TypedList& list = typed_[type];
    // Kept so that joined() and left() can test a component against this type without knowing it
    // at compile time.
    list.cast = cast;
    if (list.membership != membership_) {
        list.membership = membership_;
        list.items.clear();
        for (Component* c : components_)
            if (c && c->alive())
                if (void* t = cast(c)) list.items.push_back(t);
    }
    return list.items;
}

// Creation indexes only rise, so components_ stays in creation order. The component joins the type
// lists before its creation step, which can therefore already find it through ofType(). Before
// awakeAll() has run, nothing is called here and that pass catches up.
void Scene::componentAttached(Component& c) {
    c.creationIndex_ = ++componentIds_;
    components_.push_back(&c);
    joined(c);
    if (awake_ && c.object_->activeInHierarchy_) {
        awaken(c);
        // The creation step may have disabled or destroyed the component, so both are checked
        // again.
        if (c.enabled_ && c.alive()) activate(c);
    }
}

void Scene::awaken(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    // Set before the call, so a nested activation from within awake() cannot run it twice.
    c.awoken_ = true;
    guarded(c, "creation", [&] { c.awake(); });
}

void Scene::activate(Component& c) {
    if (c.running_ || c.destroyed_ || !c.enabled_) return;
    c.running_ = true;
    guarded(c, "enable", [&] { c.onEnable(); });
    // A component starts once in its life: enabling it again runs onEnable() but does not queue
    // another start. pendingStart_ prevents a second entry when it is switched off and on before
    // its start.
    if (!c.started_ && !c.pendingStart_ && c.alive()) {
        c.pendingStart_ = true;
        pendingStart_.push_back(&c);
    }
}

void Scene::deactivate(Component& c) {
    if (!c.running_) return;
    c.running_ = false;
    guarded(c, "disable", [&] { c.onDisable(); });
}

void Scene::objectActivated(SceneObject& o) {
    if (!awake_) return;
    // Walked by index because a creation step may attach components and reallocate the vector. The
    // reference stays valid if the component is destroyed, since its memory moves to the
    // graveyard.
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (!c.alive()) continue;
        awaken(c);
        if (!o.activeInHierarchy_) return;  // a creation step hid the object again
        if (c.enabled_ && c.alive()) activate(c);
    }
}

void Scene::objectDeactivated(SceneObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (!c.alive()) continue;
        // A hidden object's sequences end, as they would with the object.
        c.stopAllSequences();
        // enabled_ is left untouched, so showing the object again enables the same components.
        deactivate(c);
    }
}

void Scene::componentEnabledChanged(Component& c) {
    // While the scene is not awake or the object is hidden, the changed flag is merely remembered;
    // awakeAll() or objectActivated() acts on it later.
    if (!awake_ || !c.object_->activeInHierarchy_) return;
    if (c.enabled_) {
        awaken(c);
        activate(c);
    } else {
        deactivate(c);
    }
}

void Scene::awakeAll() {
    // Set first, so that components attached by the callbacks below are awakened straight away by
    // componentAttached().
    awake_ = true;
    // Creation steps for everything shown, in creation order, then the starts.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->alive() && c->object_->activeInHierarchy_) awaken(*c);
    }
    // A separate pass, so an enable step here can rely on the creation steps of the components
    // shown before it. Those already activated meanwhile are skipped inside activate().
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->alive() && c->object_->activeInHierarchy_ && c->enabled_) activate(*c);
    }
    runPendingStarts();
}

void Scene::runPendingStarts() {
    while (!pendingStart_.empty()) {
        std::vector<Component*> batch;
        // Starts queued by a start step go to the emptied list and run in the next turn of the
        // loop, still within this call.
        batch.swap(pendingStart_);
        std::vector<std::shared_ptr<Life>> lives;
        lives.reserve(batch.size());
        // An earlier start in the batch may destroy a later component. The shared token outlives
        // it, so it is checked before the raw pointer is touched.
        for (auto* c : batch) lives.push_back(c->lifeToken());
        for (size_t i = 0; i < batch.size(); ++i) {
            if (!lives[i]->alive) continue;
            Component& c = *batch[i];
            // Cleared even if the component is no longer running, so that activate() can queue it
            // again when it is next enabled.
            c.pendingStart_ = false;
            if (c.started_ || !c.running_) continue;
            c.started_ = true;
            listStarted(c);
            guarded(c, "start", [&] { c.start(); });
        }
    }
}

// Enters the component in the list of each step whose idle bit is not set, keeping the lists in
// creation order however late it starts. With indexes 3, 7 and 9 listed, a component with index 5
// goes in before 7.
void Scene::listStarted(Component& c) {
    const uint8_t bits[3] = {Component::kIdleFixedUpdate, Component::kIdleUpdate,
                             Component::kIdleLateUpdate};
    for (int step = 0; step < 3; ++step) {
        if (c.idleSteps_ & bits[step]) continue;
        std::vector<Component*>& list = steps_[step];
        const auto at = std::upper_bound(
            list.begin(), list.end(), c.creationIndex_,
            [](uint64_t index, const Component* other) { return index < other->creationIndex_; });
        list.insert(at, &c);
    }
}

// Calls one step on each listed component that is running and not idle. Disabled ones stay listed
// and are passed over. Destroyed ones are passed over too, because tearDown() clears running_, but
// their pointers are still read here, so releaseDestroyed() must not run during a step.
template <class Call>
void Scene::runStep(int step, uint8_t idleBit, const char* what, Call call) {
    // Starts run between steps, never inside one, so the list holds still
    // while it is walked: components added meanwhile wait for the next frame.
    std::vector<Component*>& list = steps_[step];
    bool idled = false;
    for (size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        if (!c->running_ || (c->idleSteps_ & idleBit)) continue;
        guarded(*c, what, [&] { call(*c); });
        idled = idled || (c->idleSteps_ & idleBit);
    }
    // Components that went idle during their call are removed after the walk, since erasing
    // earlier would shift the indexes.
    if (idled) std::erase_if(list, [&](const Component* c) { return c->idleSteps_ & idleBit; });
}

void Scene::fixedUpdate() {
    runStep(0, Component::kIdleFixedUpdate, "fixed update", [](Component& c) { c.fixedUpdate(); });
}

void Scene::update() {
    runStep(1, Component::kIdleUpdate, "update", [](Component& c) { c.update(); });
}

void Scene::lateUpdate() {
    runStep(2, Component::kIdleLateUpdate, "late update", [](Component& c) { c.lateUpdate(); });
}

// Takes the object out of whichever list owns it and hands over ownership, or returns null if it
// is not found there.
std::unique_ptr<SceneObject> Scene::detach(SceneObject& o) {
    auto take = [&](std::vector<std::unique_ptr<SceneObject>>& owners,
                    std::vector<SceneObject*>& ptrs) -> std::unique_ptr<SceneObject> {
        // From the back: unloading destroys the roots last first, which keeps
        // tearing down a big scene linear.
        for (size_t i = owners.size(); i-- > 0;)
            if (owners[i].get() == &o) {
                std::unique_ptr<SceneObject> out = std::move(owners[i]);
                owners.erase(owners.begin() + long(i));
                ptrs.erase(ptrs.begin() + long(i));
                return out;
            }
        return nullptr;
    };
    // The parent is checked before the template flag, because a template's child is owned by its
    // parent and not by templates_.
    if (o.parent_) return take(o.parent_->children_, o.parent_->childPtrs_);
    if (o.isTemplate_) return take(templates_, templatePtrs_);
    return take(roots_, rootPtrs_);
}

// The order matters: destroyed_ is set first, so a callback cannot destroy, awaken or enable the
// component again. onDisable() runs before onDestroy(), and onDestroy() is skipped if the creation
// step never ran. Pointers in the scene's lists stay until releaseDestroyed().
void Scene::tearDown(Component& c) {
    c.destroyed_ = true;
    c.stopAllSequences();
    deactivate(c);
    if (c.awoken_) guarded(c, "destruction", [&] { c.onDestroy(); });
    c.markDead();
    componentsDirty_ = true;
    left(c);
}

void Scene::joined(Component& c) {
    const uint64_t was = membership_;
    membershipChanged();
    for (auto& [type, list] : typed_) {
        // Only lists that were current before this change can be amended. If the stamp goes from 7
        // to 8, a list at 7 is updated and moves to 8, while one at 5 is left for ofType() to
        // rebuild.
        if (list.membership != was) continue;
        if (void* t = list.cast(&c)) list.items.push_back(t);
        list.membership = membership_;
    }
}

void Scene::left(Component& c) {
    const uint64_t was = membership_;
    membershipChanged();
    // The whole scene is going: a list asked for meanwhile is made again from
    // what is left, rather than each going one by one out of every list.
    if (unloading_) return;
    for (auto& [type, list] : typed_) {
        if (list.membership != was) continue;
        if (void* t = list.cast(&c)) {
            auto it = std::find(list.items.begin(), list.items.end(), t);
            if (it != list.items.end()) list.items.erase(it);
        }
        list.membership = membership_;
    }
}

// Marks the object destroyed before any callback, so destroying it again from one does nothing.
// Children are torn down before the object's own components.
void Scene::destroyTree(SceneObject& o) {
    o.destroyed_ = true;
    for (SceneObject* child : o.childPtrs_) destroyTree(*child);
    for (auto& cp : o.components_)
        if (!cp->destroyed_) tearDown(*cp);
    o.markDead();
}

void Scene::destroy(SceneObject& object) {
    if (object.destroyed_) return;
    // Gone from the hierarchy at once; callbacks then see it as absent.
    std::unique_ptr<SceneObject> owned = detach(object);
    destroyTree(object);
    // The memory is kept because callers up the stack may still be running inside this object or
    // one of its components.
    if (owned) graveyard_.push_back(std::move(owned));
}

void Scene::destroy(Component& c) {
    if (c.destroyed_) return;
    tearDown(c);
    auto& list = c.object_->components_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &c) {
            // Kept until releaseDestroyed(), since a component may destroy itself from its own
            // callback.
            componentGraveyard_.push_back(std::move(list[i]));
            list.erase(list.begin() + long(i));
            break;
        }
}

// Call it between steps, when no component code is running. The lists must be purged before the
// graveyards are cleared, because the tests read destroyed_ from the components themselves.
void Scene::releaseDestroyed() {
    if (componentsDirty_) {
        // A component created and destroyed within one frame never started:
        // it must leave the start list before its memory goes.
        std::erase_if(components_, [](Component* c) { return c->destroyed_; });
        std::erase_if(pendingStart_, [](Component* c) { return c->destroyed_; });
        for (auto& list : steps_) std::erase_if(list, [](Component* c) { return c->destroyed_; });
        componentsDirty_ = false;
    }
    graveyard_.clear();
    componentGraveyard_.clear();
}

void Scene::unload() {
    // A callback that asks for an unload during the unload returns here.
    if (unloading_) return;
    unloading_ = true;
    // Stopped before the callbacks run, and once more at the end for sequences that the callbacks
    // started.
    sequences_.stopAll();
    while (!rootPtrs_.empty()) destroy(*rootPtrs_.back());
    // Templates are torn down in place; templates_ still owns them until it is cleared below.
    for (SceneObject* t : templatePtrs_) destroyTree(*t);
    // Free the objects while the components are still listed, then drop the lists.
    graveyard_.clear();
    componentGraveyard_.clear();
    templates_.clear();
    templatePtrs_.clear();
    components_.clear();
    pendingStart_.clear();
    for (auto& list : steps_) list.clear();
    // Makes the cached type lists stale, so ofType() does not return pointers to freed components.
    membershipChanged();
    sequences_.stopAll();
    unloading_ = false;
}

// Depth first: an object is tested before its descendants, and a whole branch before the next
// sibling. Hidden objects are found as well.
static SceneObject* findIn(const std::vector<SceneObject*>& list, const std::string& name) {
    for (SceneObject* o : list) {
        if (o->name() == name) return o;
        if (SceneObject* f = findIn(o->children(), name)) return f;
    }
    return nullptr;
}

SceneObject* Scene::find(const std::string& name) const {
    // Templates are kept in a list of their own, so they are not found.
    return findIn(rootPtrs_, name);
}

// Matches one name per level, starting at the roots. For "Bus/Door", "Bus" is looked up among the
// roots, start moves to 4, and "Door" is looked up among its children. The first match at each
// level is final: if two roots are named Bus and only the second has a Door, the result is null.
SceneObject* Scene::findPath(const std::string& path) const {
    size_t start = 0;
    const std::vector<SceneObject*>* level = &rootPtrs_;
    SceneObject* cur = nullptr;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string part =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        cur = nullptr;
        for (SceneObject* o : *level)
            if (o->name() == part) {
                cur = o;
                break;
            }
        if (!cur) return nullptr;
        if (end == std::string::npos) return cur;
        level = &cur->children();
        start = end + 1;
    }
    return cur;
}

// Visits parents before their children, hidden objects included. It iterates over the live child
// lists, so fn must not create, destroy or move objects.
void Scene::forEachObject(const std::function<void(SceneObject&)>& fn) const {
    std::function<void(const std::vector<SceneObject*>&)> walk =
        [&](const std::vector<SceneObject*>& l) {
            for (SceneObject* o : l) {
                fn(*o);
                walk(o->children());
            }
        };
    walk(rootPtrs_);
}

std::vector<SceneObject*> Scene::findAllWithTag(const std::string& tag) const {
    // Collected into a separate list, so the caller may change the hierarchy while going through
    // the result.
    std::vector<SceneObject*> out;
    forEachObject([&](SceneObject& o) {
        if (o.tag() == tag) out.push_back(&o);
    });
    return out;
}

}  // namespace busline
