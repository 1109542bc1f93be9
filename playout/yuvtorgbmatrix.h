#pragma once

#include <QVideoFrameFormat>

#include <array>

// YUV to RGB conversion as a 3x4 matrix applied to (Y, U, V, 1), each
// component as an 8-bit texture samples it: code / 255. The shader only takes
// the dot products, so the coefficients live here and can be checked on the CPU.
struct YuvToRgbMatrix
{
    enum class Space { Bt601, Bt709, Bt2020 };
    enum class Range { Limited, Full };

    // Rows for R, G and B; column 3 holds the offsets.
    std::array<std::array<float, 4>, 3> rows{};

    // Limited range: Y' = (Y - 16) / 219, Cb = (U - 128) / 224, Cr likewise;
    // full range: Y' = Y / 255, Cb = (U - 128) / 255. Then the space's equations.
    static YuvToRgbMatrix create(Space space, Range range);
    static YuvToRgbMatrix bt709LimitedRange() { return create(Space::Bt709, Range::Limited); }
    // The frame's own space and range; an untagged frame is BT.601 below 720
    // lines and BT.709 from 720 lines up, an unknown range is limited.
    static YuvToRgbMatrix forFormat(const QVideoFrameFormat &format);
    static Space spaceFor(QVideoFrameFormat::ColorSpace colorSpace, int frameHeight);
    static Range rangeFor(QVideoFrameFormat::ColorRange colorRange);
    // "BT.601", "BT.709" or "BT.2020", for the log.
    static const char *nameOf(Space space);

    // Applies the matrix and clamps to 0..1, as the shader does.
    std::array<float, 3> apply(float y, float u, float v) const;

    // The matrix as three float4 rows, the constant buffer of the conversion shader.
    std::array<float, 12> constantBufferData() const;

    bool operator==(const YuvToRgbMatrix &other) const { return rows == other.rows; }
    bool operator!=(const YuvToRgbMatrix &other) const { return rows != other.rows; }
};
