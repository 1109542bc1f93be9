#pragma once

#include "playout/fullscreentriangle.h"

#include <QByteArray>

// Pixel shader of the decoded-frame path: up to three plane textures (slots 0
// to 2; R for one sample a texel, RG for interleaved chroma), each sampled
// with its own texture coordinate offset (chroma siting). The pick rows say
// which plane channel feeds each component, so one program serves every
// planar, semi-planar and RGB-planar layout; the matrix then gives RGB.
namespace PlaneConversionShader {

inline constexpr char uniformBlock[] = R"(
uniform PlaneConversion
{
    vec4 rowR;
    vec4 rowG;
    vec4 rowB;
    // x: sample scale to the matrix's units, y: chroma bias.
    vec4 scale;
    // Texture coordinate offsets: xy for plane 1, zw for plane 2.
    vec4 offsets;
    // Component c = dot(pickLow[c], (p0.rg, p1.rg)) + dot(pickHigh[c], (p2.rg, p0.ba)).
    vec4 pickLow[3];
    vec4 pickHigh[3];
    // Texture coordinate scales, xy for plane 1 and zw for plane 2: a plane of
    // (w + 1) / 2 samples spans w + 1 pixels of an odd width.
    vec4 planeScales;
    // xy: a quarter of a target pixel in texture coordinates, where the box
    // taps of a plane shrunk more than twice are read.
    vec4 taps;
};
)";

// The full-screen triangle with each plane's own texture coordinate: worked
// out at the three corners instead of at every pixel, as it is affine.
inline QByteArray vertexShader()
{
    QByteArray source(FullScreenTriangle::vertexShader);
    source.replace("out vec2 uv;\n", QByteArray("out vec2 uv;\nout vec2 uv1;\nout vec2 uv2;\n") + uniformBlock);
    source.insert(source.lastIndexOf('}'), "    uv1 = uv * planeScales.xy + offsets.xy;\n"
                                           "    uv2 = uv * planeScales.zw + offsets.zw;\n");
    return source;
}

inline QByteArray pixelShaderHead()
{
    return QByteArray("#version 330 core\nin vec2 uv;\nin vec2 uv1;\nin vec2 uv2;\nout vec4 colour;\n\n"
                      "uniform sampler2D plane0;\nuniform sampler2D plane1;\nuniform sampler2D plane2;\n")
           + uniformBlock;
}

// Every layout, with the pick rows as data.
inline QByteArray pixelShader()
{
    return pixelShaderHead() + R"(
void main()
{
    vec4 p0 = texture(plane0, uv);
    vec4 low = vec4(p0.rg, texture(plane1, uv1).rg);
    vec4 high = vec4(texture(plane2, uv2).rg, p0.ba);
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
}

// The same conversion written for one layout: each component read straight
// from its plane's channel; planes of the picture's own size with the
// target's coordinate as it is, and 8-bit samples with no scale or bias to
// apply. On a software rasteriser every instruction here is paid per pixel.
struct Variant
{
    int planeCount = 3;
    int pickPlane[3] = {0, 1, 2};
    int pickChannel[3] = {0, 0, 0};
    bool fullSize[3] = {true, false, false};
    bool unitSamples = false; // samples are in the matrix's units already (8 bits)
    // Planes shrunk more than twice: four linear taps a quarter of a target
    // pixel around the centre, a box over the pixel's footprint. One linear
    // tap already averages the texels under a pixel up to twice.
    bool boxTaps[3] = {false, false, false};

    QByteArray key() const
    {
        QByteArray text = QByteArray::number(planeCount);
        for (int c = 0; c < 3; ++c)
            text += QByteArray::number(pickPlane[c]) + QByteArray::number(pickChannel[c]);
        for (int p = 0; p < planeCount; ++p) {
            text += fullSize[p] ? 'F' : 'S';
            if (boxTaps[p])
                text += 'B';
        }
        if (unitSamples)
            text += 'U';
        return text;
    }
};

inline QByteArray pixelShaderFor(const Variant &p_variant)
{
    QByteArray source = pixelShaderHead();
    source += "\nvoid main()\n{\n";
    // Both chroma planes of a layout have one size and siting: one
    // coordinate to interpolate for them.
    for (int p = 0; p < p_variant.planeCount; ++p) {
        const QByteArray name = "plane" + QByteArray::number(p);
        const QByteArray at = p_variant.fullSize[p] ? "uv" : "uv1";
        const QByteArray sample = "    vec4 s" + QByteArray::number(p) + " = ";
        if (!p_variant.boxTaps[p]) {
            source += sample + "texture(" + name + ", " + at + ");\n";
            continue;
        }
        source += sample + "0.25 * (texture(" + name + ", " + at + " - taps.xy) + texture(" + name + ", " + at
                  + " + taps.xy)\n        + texture(" + name + ", " + at + " + vec2(taps.x, -taps.y)) + texture("
                  + name + ", " + at + " + vec2(-taps.x, taps.y)));\n";
    }
    static const char channels[] = "rgba";
    source += "    vec3 c = vec3(";
    for (int c = 0; c < 3; ++c)
        source += (c ? ", s" : "s") + QByteArray::number(p_variant.pickPlane[c]) + '.'
                  + channels[p_variant.pickChannel[c]];
    source += p_variant.unitSamples ? ");\n    vec4 yuv = vec4(c, 1.0);\n"
                                    : ") * scale.x;\n    vec4 yuv = vec4(c.x, c.y + scale.y, c.z + scale.y, 1.0);\n";
    source += "    colour = vec4(clamp(dot(rowR, yuv), 0.0, 1.0),\n"
              "                  clamp(dot(rowG, yuv), 0.0, 1.0),\n"
              "                  clamp(dot(rowB, yuv), 0.0, 1.0),\n"
              "                  1.0);\n"
              "}\n";
    return source;
}

} // namespace PlaneConversionShader
