/*
 * Builds shader programs from source, sets the sampling of the bound texture and turns pending GL
 * errors into text. Program compiles both stages through Compile, then links them. A failure in
 * either gives 0 and puts the driver's log in the caller's error string, which success leaves
 * untouched.
 */
#include "engine/render/gl_common.h"

#include <vector>

namespace rr::gl {
namespace {
GLuint Compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one zeroed byte, so that an empty log still reads as a terminated string.
        std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
        glGetShaderInfoLog(s, len, nullptr, log.data());
        error = std::string(type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}
} // namespace

GLuint Program(const char* vs, const char* fs, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked for deletion here; it goes when the program does, so
    // deleting p on a failed link frees all three.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
        glGetProgramInfoLog(p, len, nullptr, log.data());
        error = std::string("link: ") + log.data();
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Acts on the texture bound to GL_TEXTURE_2D on the active unit. The filter also serves
// magnification, so it must be GL_NEAREST or GL_LINEAR.
void SetSampling(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

std::string ErrorText() {
    GLenum      e = glGetError();
    std::string first;
    // Reads on until no error is left, so that old ones aren't blamed on later calls; only the
    // first is kept.
    while (e != GL_NO_ERROR) {
        if (first.empty()) {
            switch (e) {
            case GL_INVALID_ENUM: first = "GL_INVALID_ENUM"; break;
            case GL_INVALID_VALUE: first = "GL_INVALID_VALUE"; break;
            case GL_INVALID_OPERATION: first = "GL_INVALID_OPERATION"; break;
            case GL_OUT_OF_MEMORY: first = "GL_OUT_OF_MEMORY"; break;
            case GL_INVALID_FRAMEBUFFER_OPERATION: first = "GL_INVALID_FRAMEBUFFER_OPERATION"; break;
            default: first = "GL error " + std::to_string(e);
            }
        }
        e = glGetError();
    }
    return first;
}

} // namespace rr::gl
