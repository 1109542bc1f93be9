#pragma once

// Pixel shader of the decoded-frame path: up to three plane textures (slots 0
// to 2; R for one sample a texel, RG for interleaved chroma), each sampled
// with its own texture coordinate offset (chroma siting). The pick rows say
// which plane channel feeds each component, so one program serves every
// planar, semi-planar and RGB-planar layout; the matrix then gives RGB.
namespace PlaneConversionShader {

inline constexpr char pixelShader[] = R"(#version 330 core
in vec2 uv;
out vec4 colour;

uniform sampler2D plane0;
uniform sampler2D plane1;
uniform sampler2D plane2;

uniform PlaneConversion
{
    vec4 rowR;
    vec4 rowG;
    vec4 rowB;
    // x: sample scale to the matrix's units, y: chroma bias.
    vec4 scale;
    // Texture coordinate offsets: xy for plane 1, zw for plane 2.
    vec4 offsets;
    // Component c = dot(pickLow[c], (p0.rg, p1.rg)) + dot(pickHigh[c], (p2.rg, 0, 0)).
    vec4 pickLow[3];
    vec4 pickHigh[3];
    // Texture coordinate scales, xy for plane 1 and zw for plane 2: a plane of
    // (w + 1) / 2 samples spans w + 1 pixels of an odd width.
    vec4 planeScales;
};

void main()
{
    vec4 low = vec4(texture(plane0, uv).rg, texture(plane1, uv * planeScales.xy + offsets.xy).rg);
    vec4 high = vec4(texture(plane2, uv * planeScales.zw + offsets.zw).rg, 0.0, 0.0);
    vec3 c = vec3(dot(pickLow[0], low) + dot(pickHigh[0], high),
                  dot(pickLow[1], low) + dot(pickHigh[1], high),
                  dot(pickLow[2], low) + dot(pickHigh[2], high)) * scale.x;
    vec4 yuv = vec4(c.x, c.y + scale.y, c.z + scale.y, 1.0);
    colour = vec4(clamp(dot(rowR, yuv), 0.0, 1.0),
                  clamp(dot(rowG, yuv), 0.0, 1.0),
                  clamp(dot(rowB, yuv), 0.0, 1.0),
                  1.0);
}
)";

} // namespace PlaneConversionShader
