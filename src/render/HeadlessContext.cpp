/*
 * Sets up EGL in fixed steps: display, API, config, context, then making it current with no
 * surface. Each step that fails puts its reason in error_ and returns false at once. The display
 * and context handles are stored as soon as they exist, so the destructor can clean up after a
 * create that stopped halfway. makeCurrent and release then hand the context to the calling thread
 * and take it away.
 */
#include "render/HeadlessContext.h"

#include <cstring>

#include <epoxy/egl.h>

namespace busline {

HeadlessContext::~HeadlessContext() {
    if (context_) {
        // EGL puts off destroying a context that is still current, so it is let go first, and the
        // display is terminated last.
        eglMakeCurrent(EGLDisplay(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(EGLDisplay(display_), EGLContext(context_));
    }
    if (display_) eglTerminate(EGLDisplay(display_));
}

bool HeadlessContext::makeCurrent() {
    return context_ && eglMakeCurrent(EGLDisplay(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                                      EGLContext(context_));
}

void HeadlessContext::release() {
    if (display_)
        eglMakeCurrent(EGLDisplay(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool HeadlessContext::create() {
    // Asking without a display lists the client extensions; the answer is null where EGL doesn't
    // support that query.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExts || !std::strstr(clientExts, "EGL_MESA_platform_surfaceless")) {
        error_ = "EGL_MESA_platform_surfaceless is not available";
        return false;
    }
    EGLDisplay dpy =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY) {
        error_ = "no surfaceless EGL display";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) {
        error_ = "eglInitialize failed";
        return false;
    }
    // Stored only once initialized, so the destructor terminates the display exactly when there is
    // something to terminate.
    display_ = dpy;
    // EGL starts out with OpenGL ES as its API, and eglCreateContext makes a context for whichever
    // API is bound, so this has to come before it.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = "EGL cannot bind desktop OpenGL";
        return false;
    }
    const EGLint configAttrs[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no match still counts as success for eglChooseConfig, hence the test of `count`.
    if (!eglChooseConfig(dpy, configAttrs, &config, 1, &count) || count == 0) {
        // Surfaceless displays may offer configs with no surface type at all.
        const EGLint anyAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        // With no config at all, a null one is passed on: drivers that support contexts without a
        // config accept it, and on others eglCreateContext fails and is reported below.
        if (!eglChooseConfig(dpy, anyAttrs, &config, 1, &count) || count == 0) config = nullptr;
    }
    const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               1,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttrs);
    if (ctx == EGL_NO_CONTEXT) {
        error_ = "no OpenGL 4.1 core context over EGL";
        return false;
    }
    // Stored before it is made current, so that the destructor destroys it even if the next call
    // fails.
    context_ = ctx;
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        error_ = "eglMakeCurrent without a surface failed";
        return false;
    }
    return true;
}

}  // namespace busline
