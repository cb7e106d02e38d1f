// Dear ImGui's OpenGL 3 renderer (1.86, from the libimgui-dev examples, kept
// as third_party/imgui_impl_opengl3.inl), built here on the GL render/Gl.h
// chooses: on the desktop with libepoxy as its loader, so that it works on any
// context we make (a window or headless EGL); GL ES 3 in the browser.
#include "render/Gl.h"

#define IMGUI_IMPL_OPENGL_LOADER_CUSTOM
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "render/third_party/imgui_impl_opengl3.inl"
#pragma GCC diagnostic pop
