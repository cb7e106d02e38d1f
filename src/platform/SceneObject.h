#pragma once
// Scene objects: name, tag, shown flag, a place in the hierarchy, a transform
// and the components attached to it.
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/Ref.h"

namespace busline {

class Component;
class Scene;
struct TypeInfo;

class SceneObject : public Lifetime {
public:
    static const char* staticKindName() { return "scene object"; }
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    Scene& scene() const { return *scene_; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(const std::string& tag) const { return tag_ == tag; }

    // The object's own shown flag, and whether it and all its parents are shown.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // Hierarchy. Children are kept in order; a destroyed child leaves at once.
    SceneObject* parent() const { return parent_; }
    void setParent(SceneObject* parent, bool keepWorldTransform = true);
    const std::vector<SceneObject*>& children() const { return childPtrs_; }
    size_t childCount() const { return childPtrs_.size(); }
    SceneObject* child(size_t i) const { return i < childPtrs_.size() ? childPtrs_[i] : nullptr; }
    SceneObject* findChild(const std::string& name) const;
    // The path of names from the root, "Root/Child/Grandchild".
    std::string path() const;
    bool isTemplate() const { return isTemplate_; }
    uint64_t id() const { return id_; }

    // Transform. Rotations are quaternions; Euler angles are degrees, y up,
    // applied in the order z, x, y (as the level editor's inspector shows them).
    glm::vec3 localPosition() const { return localPosition_; }
    glm::quat localRotation() const { return localRotation_; }
    glm::vec3 localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& q);
    void setLocalScale(const glm::vec3& s);
    glm::vec3 position() const;
    glm::quat rotation() const;
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const;  // world, degrees
    void setEulerAngles(const glm::vec3& degrees);
    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(const glm::vec3& degrees);
    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;
    glm::mat4 localToWorld() const;
    glm::vec3 lossyScale() const;
    // Bumped whenever this object's local transform changes.
    uint64_t transformVersion() const { return transformVersion_; }
    // Changes whenever the world transform may have: the object or a parent
    // moved, or it went to another parent. One read, however deep the object.
    uint64_t worldVersion() const {
        if (worldStale_) refreshWorld();
        return worldVersion_;
    }
    // Whoever copies world transforms from the components told by
    // onTransformChanged calls this after reading them. Until then an object
    // that was told once is not told again, nor are its children: a bus moved
    // several times a frame tells its parts once.
    static void transformsRead();

    // Components.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && isLive(*c)) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInChildren(bool includeHidden = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeHidden = false) const;
    // By registered type name; also finds components of derived types.
    Component* getComponent(const std::string& typeName) const;
    template <class T>
    T* addComponent();
    Component* addComponent(const std::string& typeName);

private:
    friend class Scene;
    friend class Component;
    static bool isLive(const Component& c);
    void refreshActiveInHierarchy(bool parentActive);
    Component* attach(std::unique_ptr<Component> c, const TypeInfo& type);
    void touchTransform();
    // World transforms are asked for far more often than objects move: each
    // is kept until its object or a parent moves.
    void markWorldStale();
    void refreshWorld() const;
    // A walker turned after each step asks for its rotation far more often
    // than anything asks for its matrix: the rotation is kept apart.
    void refreshRotation() const;
    // Of the world matrix, for placing children by world position.
    const glm::mat4& worldInverse() const;
    // Tells the watching components here and below that the world transform changed.
    void worldTransformChanged();

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;
    bool destroyed_ = false;
    uint64_t id_ = 0;
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<SceneObject*> childPtrs_;
    std::vector<std::unique_ptr<Component>> components_;
    glm::vec3 localPosition_{0.f};
    glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale_{1.f};
    uint64_t transformVersion_ = 0;
    // A stale object's children are stale too; so with the rotation alone.
    mutable bool worldStale_ = true;
    mutable bool rotationStale_ = true;
    mutable glm::mat4 world_{1.f};
    mutable glm::quat worldRotation_{1.f, 0.f, 0.f, 0.f};
    mutable glm::vec3 worldScale_{1.f};
    mutable uint64_t worldVersion_ = 0;
    struct WorldInverse {
        glm::mat4 matrix{1.f};
        uint64_t version = 0;  // the worldVersion_ it was taken of
    };
    mutable std::unique_ptr<WorldInverse> worldInverse_;
    uint64_t toldInRound_ = 0;  // the transformsRead() round this object was last told in
    int transformWatchers_ = 0;
    int moveWatchers_ = 0;
};

template <class T>
T* SceneObject::getComponentInChildren(bool includeHidden) const {
    if (!includeHidden && !activeInHierarchy_) return nullptr;
    if (auto* c = getComponent<T>()) return c;
    for (auto* ch : childPtrs_)
        if (auto* c = ch->getComponentInChildren<T>(includeHidden)) return c;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeHidden) const {
    std::vector<T*> out;
    if (!includeHidden && !activeInHierarchy_) return out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && isLive(*c)) out.push_back(t);
    for (auto* ch : childPtrs_) {
        auto sub = ch->getComponentsInChildren<T>(includeHidden);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

}  // namespace busline

#include "platform/Registry.h"

namespace busline {
template <class T>
T* SceneObject::addComponent() {
    return static_cast<T*>(attach(std::make_unique<T>(), Registry::typeOf<T>()));
}
}  // namespace busline
