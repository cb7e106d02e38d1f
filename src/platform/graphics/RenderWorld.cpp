/*
 * Keeps one slot per registered component and merges whatever happens to it between two reads into
 * one byte of change bits. RenderComponent joins in onEnable, leaves in onDisable or onDestroy,
 * and in between reports through markChanged by handle. add, remove and queue share one rule: a
 * handle sits in queued_ once while its pending_ byte is non-zero. takeChanges empties both
 * together and remembers who asked, so two readers taking turns would each get a full read every
 * time.
 */
#include "platform/graphics/RenderWorld.h"

#include <algorithm>
#include <atomic>

#include "platform/Component.h"
#include "platform/SceneObject.h"

namespace busline {

BUSLINE_ENGINE_SYSTEM(RenderWorld);

RenderWorld* RenderWorld::get() {
    if (!Engine::exists()) return nullptr;
    return Engine::current().system<RenderWorld>();
}

// Starts at 1 because lastReader_ starts at 0, so the first take with such a number is a full one.
uint64_t RenderWorld::newReader() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// `what` needs at least one bit, since a zero byte means not queued. Moved, then Look, gives one
// entry with 2 | 4 = 6.
void RenderWorld::queue(RenderHandle h, uint8_t what) {
    if (!pending_[h]) queued_.push_back(h);
    pending_[h] |= what;
}

RenderHandle RenderWorld::add(Component& c, RenderKind kind) {
    RenderHandle h;
    if (!free_.empty()) {
        h = free_.back();
        free_.pop_back();
    } else {
        h = RenderHandle(items_.size());
        items_.emplace_back();
        pending_.push_back(0);
    }
    // Taken only after emplace_back, which may move the items and leave an earlier reference
    // dangling.
    Item& it = items_[h];
    it = Item{};
    it.component = &c;
    it.kind = kind;
    it.order = ComponentAccess::creationIndex(c);
    // Whatever the slot held before is gone: added overrides a pending removal.
    if (!pending_[h]) queued_.push_back(h);
    pending_[h] = RenderChange::Added;
    std::vector<RenderHandle>& list = lists_[size_t(kind)];
    // Components mostly start in creation order, so this is mostly an append.
    auto at =
        std::upper_bound(list.begin(), list.end(), it.order,
                         [&](uint64_t order, RenderHandle o) { return order < items_[o].order; });
    list.insert(at, h);
    return h;
}

void RenderWorld::remove(RenderHandle h) {
    // The range test also turns away kNoRenderHandle. A freed slot has no component, so a second
    // remove stops here and cannot put the handle in free_ twice.
    if (h >= items_.size() || !items_[h].component) return;
    Item& it = items_[h];
    std::vector<RenderHandle>& list = lists_[size_t(it.kind)];
    // Relies on the order being unchanged since add. The search lands on the first entry with that
    // order, and the loop walks on to the handle itself.
    auto at =
        std::lower_bound(list.begin(), list.end(), it.order,
                         [&](RenderHandle o, uint64_t order) { return items_[o].order < order; });
    while (at != list.end() && *at != h) ++at;
    if (at != list.end()) list.erase(at);
    it.component = nullptr;
    if (!pending_[h]) queued_.push_back(h);
    pending_[h] = RenderChange::Removed;
    free_.push_back(h);
}

void RenderWorld::markChanged(RenderHandle h, uint8_t what) {
    if (h >= items_.size() || !items_[h].component) return;
    queue(h, what);
}

void RenderWorld::copyTransform(Item& it) {
    const SceneObject& o = it.component->gameObject();
    switch (it.kind) {
        case RenderKind::Mesh:
            it.world = o.localToWorld();
            it.scale = o.lossyScale();
            break;
        case RenderKind::Light:
            it.position = o.position();
            it.forward = o.forward();
            break;
        case RenderKind::Camera:
            it.position = o.position();
            it.forward = o.forward();
            it.up = o.up();
            break;
        case RenderKind::Particles:
            break;  // they follow the camera
    }
}

void RenderWorld::takeChanges(uint64_t reader, Changes& out) {
    out.list.clear();
    out.full = reader != lastReader_;
    lastReader_ = reader;
    // A full read returns an empty list, so every live transform is refreshed, not just the queued
    // ones.
    if (out.full) {
        for (RenderHandle h : queued_) pending_[h] = 0;
        for (Item& it : items_)
            if (it.component) copyTransform(it);
    } else {
        out.list.reserve(queued_.size());
        for (RenderHandle h : queued_) {
            const uint8_t what = pending_[h];
            pending_[h] = 0;
            Item& it = items_[h];
            // A removed slot has no component to copy from, and Look or Offset alone leave the
            // transform as it was.
            if (it.component && (what & (RenderChange::Added | RenderChange::Moved)))
                copyTransform(it);
            out.list.push_back({h, what});
        }
    }
    queued_.clear();
    SceneObject::transformsRead();
}

// ---- RenderComponent --------------------------------------------------------

void RenderComponent::onEnable() {
    if (world_) return;
    // Only the engine's own scene is drawn; a scene read on the side (a
    // loader test, a benchmark) stays out, and cannot outlive the world it joined.
    RenderWorld* world = RenderWorld::get();
    if (!world || &gameObject().scene() != &Engine::current().scene()) return;
    world_ = world;
    handle_ = world_->add(*this, kind_);
    watchTransform(true);
}

void RenderComponent::onDisable() {
    leave();
}

void RenderComponent::onDestroy() {
    leave();
}

// Does nothing the second time, so disabling and then destroying is fine. The handle is dropped
// because remove() frees its slot for the next add, and a late report would mark another
// component.
void RenderComponent::leave() {
    if (!world_) return;
    watchTransform(false);
    world_->remove(handle_);
    world_ = nullptr;
    handle_ = kNoRenderHandle;
}

void RenderComponent::onTransformChanged() {
    if (world_) world_->markChanged(handle_, RenderChange::Moved);
}

void RenderComponent::markRenderChanged(uint8_t what) {
    if (world_) world_->markChanged(handle_, what);
}

}  // namespace busline
