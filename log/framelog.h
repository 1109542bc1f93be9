#pragma once

#include <QLoggingCategory>

// Debug lines written once for every program frame (upload, mix, output)
// carry this category, "otvp.frame". Once a run's debug log is large they are
// summed up once a second instead of written one by one.
Q_DECLARE_LOGGING_CATEGORY(frameLog)
