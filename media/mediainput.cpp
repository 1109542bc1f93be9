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
    return avformat_find_stream_info(*p_format, nullptr);
}
