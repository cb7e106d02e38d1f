#pragma once
// An OpenGL 4.1 core context with no display: EGL on Mesa's surfaceless
// platform. Rendering goes into our own framebuffers, as in the window.
#include <string>

namespace busline {

class HeadlessContext {
public:
    HeadlessContext() = default;
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // Creates the context and makes it current. Returns false (see error())
    // where no EGL device is available.
    bool create();
    const std::string& error() const { return error_; }
    bool valid() const { return context_ != nullptr; }
    // Makes it current again after another context was, and leaves it: a
    // thread may not hold an EGL and a GLX context at once.
    bool makeCurrent();
    void release();

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string error_;
};

}  // namespace busline
