/*
 * Defines the recorder's log category, enabled from warnings upward, and turns FFmpeg codes into
 * text.
 */
#include "stream/streamlog.h"

#include <QString>

extern "C" {
#include <libavutil/error.h>
}

Q_LOGGING_CATEGORY(streamLog, "otvp.stream", QtWarningMsg)

QString avErrorText(int p_code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(p_code, text, sizeof text);
    return QString::fromUtf8(text);
}
