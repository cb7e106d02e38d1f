#pragma once
// The shaders under src/render/shaders, built into the program as text.
#include <string>
#include <string_view>

namespace busline {

// The text of a file under shaders/ ("lit.frag"), or empty when there is none.
std::string_view shaderSource(std::string_view name);

// The first line of every program: the language version, as
// shaders/prelude.glsl states it (the UI's own shaders use it too).
std::string shaderVersionLine();

}  // namespace busline
