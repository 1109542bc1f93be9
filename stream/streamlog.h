#pragma once

#include <QLoggingCategory>

// Per-frame and per-packet lines of the recorder; off by default.
Q_DECLARE_LOGGING_CATEGORY(streamLog)

class QString;

// FFmpeg's text for an error code.
QString avErrorText(int p_code);
