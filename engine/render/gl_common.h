#pragma once
// Private to the renderer: GL ES 3 includes and small helpers. Never include this from game code
// or from a public header.
#include <GLES3/gl3.h>

#include <string>

namespace rr::gl {

// Compiles and links a program; on failure returns 0 and sets `error` to the info log.
GLuint Program(const char* vertexSource, const char* fragmentSource, std::string& error);
// The first GL error since the last call, as text ("" when none).
std::string ErrorText();
// The bound 2D texture read with `filter` (GL_LINEAR or GL_NEAREST) both ways, clamped at its edges.
void SetSampling(GLint filter);

} // namespace rr::gl
