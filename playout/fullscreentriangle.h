#pragma once

// Vertex shader of the full-screen passes: one triangle over the whole
// target from the vertex index alone, with the texture's top row at the top.
// Vertex 0 (-1, -1) uv (0, 1), vertex 1 (-1, 3) uv (0, -1), others (3, -1) uv (2, 1).
namespace FullScreenTriangle {

inline constexpr char vertexShader[] = R"(#version 330 core
out vec2 uv;

void main()
{
    if (gl_VertexID == 0) {
        gl_Position = vec4(-1.0, -1.0, 0.0, 1.0);
        uv = vec2(0.0, 1.0);
    } else if (gl_VertexID == 1) {
        gl_Position = vec4(-1.0, 3.0, 0.0, 1.0);
        uv = vec2(0.0, -1.0);
    } else {
        gl_Position = vec4(3.0, -1.0, 0.0, 1.0);
        uv = vec2(2.0, 1.0);
    }
}
)";

} // namespace FullScreenTriangle
