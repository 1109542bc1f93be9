#pragma once

#include "media/decodedframe.h"

#include <QSize>

#include <algorithm>
#include <functional>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

// A picture of p_format (an AVPixelFormat) with its buffers allocated, or null.
inline AVFrame *allocatedFrame(int p_format, const QSize &p_size)
{
    AVFrame *picture = av_frame_alloc();
    picture->format = p_format;
    picture->width = p_size.width();
    picture->height = p_size.height();
    if (av_frame_get_buffer(picture, 0) != 0)
        av_frame_free(&picture);
    return picture;
}

// p_picture as the engine hands it over at p_timeUs of its file; p_picture is freed.
inline DecodedFrame handedOver(AVFrame *p_picture, qint64 p_timeUs = 0)
{
    if (!p_picture)
        return {};
    const double time = double(p_timeUs) / 1e6;
    DecodedFrame frame(p_picture, time, time, 0.04, 0);
    av_frame_free(&p_picture);
    return frame;
}

// A decoded picture of one colour in packed RGBA, shown at p_timeUs of its file.
inline DecodedFrame solidFrame(quint8 p_r, quint8 p_g, quint8 p_b, const QSize &p_size = QSize(64, 36),
                               qint64 p_timeUs = 0)
{
    AVFrame *picture = allocatedFrame(AV_PIX_FMT_RGBA, p_size);
    for (int y = 0; picture && y < p_size.height(); ++y) {
        uint8_t *row = picture->data[0] + y * picture->linesize[0];
        for (int x = 0; x < p_size.width(); ++x) {
            row[4 * x] = p_r;
            row[4 * x + 1] = p_g;
            row[4 * x + 2] = p_b;
            row[4 * x + 3] = 255;
        }
    }
    return handedOver(picture, p_timeUs);
}

// One colour in 4:2:0 planes.
inline DecodedFrame yuvFrame(const QSize &p_size, int p_y, int p_u, int p_v)
{
    AVFrame *picture = allocatedFrame(AV_PIX_FMT_YUV420P, p_size);
    const int rows[3] = {p_size.height(), (p_size.height() + 1) / 2, (p_size.height() + 1) / 2};
    const int codes[3] = {p_y, p_u, p_v};
    for (int plane = 0; picture && plane < 3; ++plane)
        std::fill_n(picture->data[plane], size_t(picture->linesize[plane]) * size_t(rows[plane]), uint8_t(codes[plane]));
    return handedOver(picture);
}

// A picture of p_format (an AVPixelFormat) with every byte at 128.
inline DecodedFrame greyFrame(int p_format, const QSize &p_size)
{
    AVFrame *picture = allocatedFrame(p_format, p_size);
    for (int plane = 0; picture && plane < AV_NUM_DATA_POINTERS && picture->buf[plane]; ++plane)
        std::fill_n(picture->buf[plane]->data, picture->buf[plane]->size, uint8_t(128));
    return handedOver(picture);
}

// p_handOver(p_frame) run on a thread of its own, as a media thread would.
inline void handOverFromAnotherThread(const std::function<void(const DecodedFrame &)> &p_handOver,
                                      const DecodedFrame &p_frame)
{
    std::thread media([&p_handOver, &p_frame] { p_handOver(p_frame); });
    media.join();
}
