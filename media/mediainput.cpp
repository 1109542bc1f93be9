/*
 * Opens local files through libavformat; the overload with an interrupt callback only prepares the
 * context, then shares the plain one's path.
 */
#include "media/mediainput.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

int openLocalMediaInput(AVFormatContext **p_format, const QString &p_path)
{
    const QByteArray url = "file:" + QFile::encodeName(p_path);
    const int opened = avformat_open_input(p_format, url.constData(), nullptr, nullptr);
    if (opened < 0) {
        *p_format = nullptr; // freed by avformat_open_input on failure
        return opened;
    }
    // Success may be any value from zero up, so callers test for a negative result.
    return avformat_find_stream_info(*p_format, nullptr);
}

int openLocalMediaInput(AVFormatContext **p_format, const QString &p_path, int (*p_interrupted)(void *),
                        void *p_opaque)
{
    *p_format = avformat_alloc_context();
    if (!*p_format)
        return AVERROR(ENOMEM);
    (*p_format)->interrupt_callback.callback = p_interrupted;
    (*p_format)->interrupt_callback.opaque = p_opaque;
    // The callback is set before this call because opening already reads from the file.
    return openLocalMediaInput(p_format, p_path);
}

QString mediaErrorText(int p_code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // An unknown code still gets a generic text, so the result needs no check.
    av_strerror(p_code, text, sizeof text);
    return QString::fromUtf8(text);
}
