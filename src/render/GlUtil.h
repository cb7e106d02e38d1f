#pragma once
// Small OpenGL helpers: shader programs and error checks.
#include <string>

#include "render/Gl.h"

namespace busline {

// Compiles and links a program; on failure returns 0 and fills `error`.
GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);
// The GL errors raised since the last call, as text ("" when none).
std::string takeGlErrors();

}  // namespace busline
