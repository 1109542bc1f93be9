#include "playout/yuvtorgbmatrix.h"

#include <algorithm>

YuvToRgbMatrix YuvToRgbMatrix::bt709LimitedRange()
{
    constexpr float yScale = 1.1643f;
    constexpr float yOffset = 0.0625f;
    constexpr float rv = 1.7926f;
    constexpr float gu = 0.2132f;
    constexpr float gv = 0.5329f;
    constexpr float bu = 2.1124f;

    // Expanded form of the equations, so one dot product per channel does it.
    YuvToRgbMatrix m;
    m.rows[0] = {yScale, 0.0f, rv, -yScale * yOffset - rv * 0.5f};
    m.rows[1] = {yScale, -gu, -gv, -yScale * yOffset + (gu + gv) * 0.5f};
    m.rows[2] = {yScale, bu, 0.0f, -yScale * yOffset - bu * 0.5f};
    return m;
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
    std::array<float, 12> data{};
    for (int i = 0; i < 3; ++i)
        std::copy(rows[i].begin(), rows[i].end(), data.begin() + 4 * i);
    return data;
}
