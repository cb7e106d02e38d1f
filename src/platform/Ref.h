#pragma once
// Safe references between scene objects and components.
//
// A destroyed object or component counts as absent at once, everywhere: every
// Ref to it reads as null from that moment, even though the memory is only
// released at the end of the frame. Dereferencing a null Ref throws
// MissingReference, which the engine catches around every component callback and
// reports in the log, so a scene set-up error stops the one operation that met it.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace busline {

struct Life {
    bool alive = true;
};

class MissingReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Lifetime {
public:
    Lifetime() : life_(std::make_shared<Life>()) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    virtual ~Lifetime() { life_->alive = false; }

    bool alive() const { return life_->alive; }
    const std::shared_ptr<Life>& lifeToken() const { return life_; }

protected:
    void markDead() { life_->alive = false; }

private:
    std::shared_ptr<Life> life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p), life_(p ? p->lifeToken() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(o.get()) {}

    T* get() const { return (life_ && life_->alive) ? p_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &require(); }
    T& operator*() const { return require(); }
    T& require() const {
        if (T* p = get()) return *p;
        throw MissingReference(std::string("reference to a missing ") + T::staticKindName());
    }
    // True when the Ref was set to something that has since been destroyed.
    bool dangling() const { return life_ && !life_->alive; }

    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    T* p_ = nullptr;
    std::shared_ptr<Life> life_;
};

}  // namespace busline
