/*
 * Builds the coefficients that turn sampled YUV into RGB and applies them on the CPU. forFormat()
 * reads the colour space and range from a frame format and passes them to create(), which folds
 * range expansion and colour equations into three rows. apply() and constantBufferData() both work
 * from those rows, so the CPU result and the shader's input share the same numbers.
 */
#include "playout/yuvtorgbmatrix.h"

#include <algorithm>

namespace {

// Luma weights of red and blue.
struct LumaWeights
{
    float kr, kb;
};

LumaWeights weightsOf(YuvToRgbMatrix::Space space)
{
    switch (space) {
    case YuvToRgbMatrix::Space::Bt601: return {0.299f, 0.114f};
    case YuvToRgbMatrix::Space::Bt2020: return {0.2627f, 0.0593f};
    case YuvToRgbMatrix::Space::Bt709: break;
    }
    // Reached for Bt709 and for a value outside the enumeration.
    return {0.2126f, 0.0722f};
}

} // namespace

YuvToRgbMatrix YuvToRgbMatrix::create(Space space, Range range)
{
    const bool limited = range == Range::Limited;
    // y' = yScale * Y + yOffset and c' = cScale * C + cOffset, samples in 0..1.
    const float yScale = limited ? 255.0f / 219.0f : 1.0f;
    // Limited luma code 16 gives 16/219 - 16/219 = 0 and code 235 gives 219/219 = 1.
    const float yOffset = limited ? -16.0f / 219.0f : 0.0f;
    const float cScale = limited ? 255.0f / 224.0f : 1.0f;
    // Neutral chroma is code 128, not 127.5, so the full range offset is 128/255 rather than one
    // half.
    const float cOffset = limited ? -128.0f / 224.0f : -128.0f / 255.0f;

    const LumaWeights w = weightsOf(space);
    const float kg = 1.0f - w.kr - w.kb;
    // For BT.709, kg is 0.7152, rv 1.5748, bu 1.8556, gu about 0.1873 and gv about 0.4681.
    const float rv = 2.0f * (1.0f - w.kr);
    const float bu = 2.0f * (1.0f - w.kb);
    const float gu = bu * w.kb / kg;
    const float gv = rv * w.kr / kg;

    // Expanded form of the equations, so one dot product per channel does it.
    YuvToRgbMatrix m;
    // The constant parts of y' and c' are gathered in column 3, where the input vector has its 1.
    m.rows[0] = {yScale, 0.0f, rv * cScale, yOffset + rv * cOffset};
    m.rows[1] = {yScale, -gu * cScale, -gv * cScale, yOffset - (gu + gv) * cOffset};
    m.rows[2] = {yScale, bu * cScale, 0.0f, yOffset + bu * cOffset};
    return m;
}

YuvToRgbMatrix::Space YuvToRgbMatrix::spaceFor(QVideoFrameFormat::ColorSpace colorSpace, int frameHeight)
{
    switch (colorSpace) {
    case QVideoFrameFormat::ColorSpace_BT601:
    case QVideoFrameFormat::ColorSpace_AdobeRgb:
        return Space::Bt601;
    case QVideoFrameFormat::ColorSpace_BT709:
        return Space::Bt709;
    case QVideoFrameFormat::ColorSpace_BT2020:
        return Space::Bt2020;
    default:
        // Unspecified and other tags land here: 576 lines give BT.601, 1080 lines BT.709.
        return frameHeight < 720 ? Space::Bt601 : Space::Bt709;
    }
}

YuvToRgbMatrix::Range YuvToRgbMatrix::rangeFor(QVideoFrameFormat::ColorRange colorRange)
{
    return colorRange == QVideoFrameFormat::ColorRange_Full ? Range::Full : Range::Limited;
}

YuvToRgbMatrix YuvToRgbMatrix::forFormat(const QVideoFrameFormat &format)
{
    return create(spaceFor(format.colorSpace(), format.frameHeight()), rangeFor(format.colorRange()));
}

std::array<float, 3> YuvToRgbMatrix::apply(float y, float u, float v) const
{
    std::array<float, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const auto &r = rows[i];
        rgb[i] = std::clamp(r[0] * y + r[1] * u + r[2] * v + r[3], 0.0f, 1.0f);
    }
    return rgb;
}

std::array<float, 12> YuvToRgbMatrix::constantBufferData() const
{
    // Row i starts at element 4 * i; three vec4 rows need no padding in a uniform block.
    std::array<float, 12> data{};
    for (int i = 0; i < 3; ++i)
        std::copy(rows[i].begin(), rows[i].end(), data.begin() + 4 * i);
    return data;
}

const char *YuvToRgbMatrix::nameOf(Space space)
{
    switch (space) {
    case Space::Bt601: return "BT.601";
    case Space::Bt2020: return "BT.2020";
    case Space::Bt709: break;
    }
    return "BT.709";
}
