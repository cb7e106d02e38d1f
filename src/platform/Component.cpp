/*
 * Keeps a component's enabled state, watcher counts and sequences in step with its object and
 * scene. Setters return early when nothing changes, so the scene and object hear only of real
 * transitions.
 */
#include "platform/Component.h"

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace busline {

Component::~Component() {
    markDead();
}

Scene& Component::scene() const {
    return object_->scene();
}

const std::string& Component::typeName() const {
    return type_->name;
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled || destroyed_) return;
    enabled_ = enabled;
    // Templates keep the new flag but send no notice to the scene.
    if (!isTemplate_) object_->scene().componentEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_->activeInHierarchy();
}

void Component::watchTransform(bool on) {
    if (watchesTransform_ == on) return;
    watchesTransform_ = on;
    // The object stores only a count, so the early return above matters: calls of on, on, off must
    // add 1 once and subtract it once.
    object_->transformWatchers_ += on ? 1 : -1;
}

void Component::watchMoves(bool on) {
    if (watchesMoves_ == on) return;
    watchesMoves_ = on;
    object_->moveWatchers_ += on ? 1 : -1;
}

SequenceHandle Component::startSequence(Sequence sequence) {
    if (destroyed_ || isTemplate_ || !object_->activeInHierarchy()) {
        Log::error("sequence not started: " + object_->name() + " is not shown");
        return {};
    }
    return SequenceHandle(object_->scene().sequences().start(this, std::move(sequence)));
}

void Component::stopAllSequences() {
    // Walks a copy, so the loop stays valid even if stopping a sequence edits sequences_.
    auto ids = sequences_;
    for (uint64_t id : ids) scene().sequences().stop(id);
    sequences_.clear();
}

}  // namespace busline
