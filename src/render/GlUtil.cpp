/*
 * Wraps two chores of GL: turning shader sources into a linked program, and turning pending GL
 * errors into text. buildProgram compiles the two stages in turn and stops at the first failure
 * with the driver's log in `error`. The shader objects are deleted on every way out, so the caller
 * only has the returned program to delete. A GL context must be current for all of this except
 * shaderVersionLine.
 */
#include "render/GlUtil.h"

#include <vector>

#include "render/ShaderSources.h"

namespace busline {

namespace {
// A shader's or a program's log, read with that kind of object's own calls.
template <class GetInt, class GetLog>
std::string infoLog(GLuint object, GetInt getInt, GetLog getLog) {
    // GL's length counts the closing zero and is 0 when there is no log. The buffer therefore has
    // at least one byte, zeroed, and an empty log comes back as an empty string.
    GLint len = 0;
    getInt(object, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(size_t(len > 1 ? len : 1));
    getLog(object, len, nullptr, log.data());
    return log.data();
}

GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") +
                infoLog(s, glGetShaderiv, glGetShaderInfoLog);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        // The vertex shader did compile, so it has to be deleted here or it would leak.
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // A shader still attached lives as long as its program, with its compiled
    // form; the linked program needs neither.
    glDetachShader(p, vs);
    glDetachShader(p, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "link: " + infoLog(p, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// The prelude's first line without its line break, or the whole text if it has none. GameView
// hands it to ImGui's backend, so the UI's shaders declare the same GLSL version as the prelude.
std::string shaderVersionLine() {
    const std::string_view prelude = shaderSource("prelude.glsl");
    return std::string(prelude.substr(0, prelude.find('\n')));
}

std::string takeGlErrors() {
    std::string out;
    // One call returns one error flag and several may be set, hence the loop. The limit of 16 ends
    // it even if GL keeps answering with an error.
    for (int i = 0; i < 16; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (!out.empty()) out += ", ";
        switch (e) {
            case GL_INVALID_ENUM:
                out += "GL_INVALID_ENUM";
                break;
            case GL_INVALID_VALUE:
                out += "GL_INVALID_VALUE";
                break;
            case GL_INVALID_OPERATION:
                out += "GL_INVALID_OPERATION";
                break;
            case GL_INVALID_FRAMEBUFFER_OPERATION:
                out += "GL_INVALID_FRAMEBUFFER_OPERATION";
                break;
            case GL_OUT_OF_MEMORY:
                out += "GL_OUT_OF_MEMORY";
                break;
            default:
                // The code is written in decimal, so 0x0507 appears as 1287.
                out += "GL error " + std::to_string(e);
        }
    }
    return out;
}

}  // namespace busline
