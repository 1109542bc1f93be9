#pragma once

#include <QLoggingCategory>

// Per-frame and per-packet lines of the recorder; off by default.
Q_DECLARE_LOGGING_CATEGORY(streamLog)
