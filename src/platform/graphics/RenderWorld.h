#pragma once
// The render server: the mesh renderers, lights, cameras and particle effects
// that are running, each behind a handle, and what has changed about them since
// the renderer last looked. The components register while they run and report
// their own changes (a moved object, a new mesh or material), the way a rigid
// body tells the physics world; the renderer reads these lists and never walks
// the scene.
//
// Each handle keeps a copy of its object's world transform, brought up to date
// when the renderer takes the changes, so a moved bus costs its parts one copy
// a frame however often it moved.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/Engine.h"

namespace busline {

enum class RenderKind : uint8_t { Mesh, Light, Camera, Particles };
constexpr size_t kRenderKinds = 4;

using RenderHandle = uint32_t;
constexpr RenderHandle kNoRenderHandle = ~RenderHandle(0);

// What changed about a handle since the renderer last took the changes; bits.
namespace RenderChange {
enum : uint8_t {
    Added = 1,    // new in this slot, or shown again: read everything afresh
    Moved = 2,    // the object's world transform
    Look = 4,     // mesh, size, materials, shadow or static flag
    Offset = 8,   // texture offset
    Removed = 16  // hidden, disabled or destroyed; the slot may be reused
};
}

class RenderWorld : public EngineSystem {
public:
    struct Item {
        Component* component = nullptr;  // null while the slot is free
        RenderKind kind = RenderKind::Mesh;
        uint64_t order = 0;  // the component's place in the scene's creation order
        // The object's world transform as of the last takeChanges(); meshes keep
        // the matrix and scale, lights and cameras the position and axes.
        glm::mat4 world{1.f};
        glm::vec3 scale{1.f};
        glm::vec3 position{0.f};
        glm::vec3 forward{0.f, 0.f, 1.f};
        glm::vec3 up{0.f, 1.f, 0.f};
    };
    struct Change {
        RenderHandle handle;
        uint8_t what;  // RenderChange bits
    };
    struct Changes {
        // The reader has not read this world before, or another reader has
        // since: it forgets what it knew and reads every handle as added.
        bool full = false;
        std::vector<Change> list;
    };

    // The render world of the current engine, or null when no engine runs.
    static RenderWorld* get();

    // From the components.
    RenderHandle add(Component& component, RenderKind kind);
    void remove(RenderHandle handle);
    void markChanged(RenderHandle handle, uint8_t what);

    // For the renderer. The running handles of a kind, in creation order.
    const std::vector<RenderHandle>& handles(RenderKind kind) const { return lists_[size_t(kind)]; }
    const Item& item(RenderHandle handle) const { return items_[handle]; }
    template <class T>
    T& component(RenderHandle handle) const {
        return static_cast<T&>(*items_[handle].component);
    }
    size_t slotCount() const { return items_.size(); }
    // Moves the changes since the last call into `out` (one entry a handle),
    // after copying the changed handles' transforms. `reader` is any number
    // unique to the caller (newReader()).
    void takeChanges(uint64_t reader, Changes& out);
    static uint64_t newReader();
    // Bumped by each scene load.
    uint64_t generation() const { return generation_; }

    void sceneLoaded(Scene&) override { ++generation_; }

private:
    void copyTransform(Item& item);
    void queue(RenderHandle handle, uint8_t what);

    std::vector<Item> items_;
    std::vector<uint8_t> pending_;  // RenderChange bits a slot, 0 when not queued
    std::vector<RenderHandle> free_;
    std::vector<RenderHandle> queued_;
    std::array<std::vector<RenderHandle>, kRenderKinds> lists_;
    uint64_t lastReader_ = 0;
    uint64_t generation_ = 0;
};

// The components the render world keeps: registered while they run, they
// report their own changes. Mesh renderers, lights, cameras and particle
// effects derive from it.
class RenderComponent : public Component {
public:
    RenderHandle renderHandle() const { return handle_; }

protected:
    explicit RenderComponent(RenderKind kind) : kind_(kind) {}
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onTransformChanged() override;
    // Tells the render world, when registered with one.
    void markRenderChanged(uint8_t what);

private:
    void leave();

    RenderKind kind_;
    RenderHandle handle_ = kNoRenderHandle;
    RenderWorld* world_ = nullptr;
};

}  // namespace busline
