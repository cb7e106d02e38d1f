#pragma once
// The one place the GL API is chosen. The desktop draws with OpenGL 4.1 core
// through libepoxy; the browser build (BUSLINE_GL_ES, set by cmake/Web.cmake)
// with OpenGL ES 3.0, which is WebGL 2. The shader side of the same choice is
// the prelude the build embeds (shaders/prelude.glsl or prelude-es.glsl).
#ifdef BUSLINE_GL_ES
#include <GLES3/gl3.h>
// Dear ImGui's GL backend is told too: it would take Emscripten for WebGL 1.
#define IMGUI_IMPL_OPENGL_ES3
#else
#include <epoxy/gl.h>
#endif

namespace busline::gl {

#ifdef BUSLINE_GL_ES
inline constexpr bool kEs = true;
inline constexpr int kMajor = 3, kMinor = 0;
// Reading state or errors back makes the browser wait until its GPU process
// has done all the work sent before: a frame there reads back nothing it can
// do without.
inline constexpr bool kReadBackWaits = true;
// GL ES always takes a point's size from the vertex shader.
inline void pointSizeFromShader() {}
#else
inline constexpr bool kEs = false;
inline constexpr int kMajor = 4, kMinor = 1;
inline constexpr bool kReadBackWaits = false;
inline void pointSizeFromShader() {
    glEnable(GL_PROGRAM_POINT_SIZE);
}
#endif

}  // namespace busline::gl
