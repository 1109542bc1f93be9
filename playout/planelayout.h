#pragma once

#include "gpu/format.h"

#include <QSize>
#include <QString>

// How the planes of one decoded pixel format reach the GPU: one texture per
// plane (R for a sample a texel, RG for interleaved chroma; 8 or 16 bits; RGBA
// for packed 8-bit RGB), and where each colour component sits. Formats with
// more than three colour planes, packed YUV, 3-byte or 16-bit packed RGB,
// palettes, floats or big-endian words are refused.
struct PlaneLayout
{
    static constexpr int MaxPlanes = 3;

    struct Plane
    {
        gpu::Format format = gpu::Format::Unknown;
        QSize size;
        int bytesPerTexel = 0;
    };

    Plane planes[MaxPlanes];
    int planeCount = 0;
    // Component c (Y, U, V or R, G, B) is channel pickChannel[c] of plane pickPlane[c].
    int pickPlane[3] = {0, 0, 0};
    int pickChannel[3] = {0, 0, 0};
    int bits = 0;   // significant bits of a sample
    int shift = 0;  // bits below them in the word (6 for P010)
    bool rgb = false;
    bool fullRangeFormat = false; // the JPEG formats, full range whatever the tag says
    int log2ChromaWidth = 0;
    int log2ChromaHeight = 0;
    QString refusal; // why the format cannot be shown; empty when it can

    bool isValid() const { return refusal.isEmpty() && planeCount > 0; }
    // The layout of an AVPixelFormat at the given picture size.
    static PlaneLayout forFormat(int p_pixelFormat, const QSize &p_size);
    // What a sample read from the texture (0..1 of its word) is multiplied by
    // to become the matrix's input: code / 255 scaled to 8 bits in limited
    // range, code / (2^bits - 1) in full range.
    double sampleScale(bool p_fullRange) const;
};
