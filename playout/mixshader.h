#pragma once

// Pixel shader of the mix pass: current (slot 0) and next (slot 1) through one
// sampler, blended by progress: current * (1 - p) + next * p.
namespace MixShader {

inline constexpr char pixelShader[] = R"(#version 330 core
in vec2 uv;
out vec4 colour;

uniform sampler2D textureA;
uniform sampler2D textureB;

uniform MixConstants
{
    float progress;
};

void main()
{
    vec4 a = texture(textureA, uv);
    vec4 b = texture(textureB, uv);
    colour = mix(a, b, clamp(progress, 0.0, 1.0));
}
)";

// The picture of slot 0 as it is: what goes to the output outside a transition.
inline constexpr char copyShader[] = R"(#version 330 core
in vec2 uv;
out vec4 colour;

uniform sampler2D picture;

void main()
{
    colour = texture(picture, uv);
}
)";

} // namespace MixShader
