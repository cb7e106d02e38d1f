#pragma once
// The one place the OpenGL API is included from: OpenGL 4.1 core through
// libepoxy on the desktop. A build for another GL (GLSL ES 3.00 on WebGL 2)
// changes this header and shaders/prelude.glsl, nothing else.
#include <epoxy/gl.h>
