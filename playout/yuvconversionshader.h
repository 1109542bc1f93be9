#pragma once

// Pixel shader of the transporter: three 8-bit planes (Y, U, V, slots 0 to 2,
// one sampler) to RGB through the matrix rows of YuvToRgbMatrix.
namespace YuvConversionShader {

inline constexpr char pixelShader[] = R"(#version 330 core
in vec2 uv;
out vec4 colour;

uniform sampler2D planeY;
uniform sampler2D planeU;
uniform sampler2D planeV;

uniform YuvToRgb
{
    vec4 rowR;
    vec4 rowG;
    vec4 rowB;
};

void main()
{
    vec4 yuv = vec4(texture(planeY, uv).r, texture(planeU, uv).r, texture(planeV, uv).r, 1.0);
    colour = vec4(clamp(dot(rowR, yuv), 0.0, 1.0),
                  clamp(dot(rowG, yuv), 0.0, 1.0),
                  clamp(dot(rowB, yuv), 0.0, 1.0),
                  1.0);
}
)";

} // namespace YuvConversionShader
