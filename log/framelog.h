#pragma once

#include <QLoggingCategory>

// Debug lines written once for every program frame (upload, mix, output)
// carry this category, "otvp.frame". It is off by default, so that steady
// play writes nothing a frame; QT_LOGGING_RULES="otvp.frame.debug=true"
// turns it on for tracing. Once a run's debug log is large they are summed
// up once a second instead of written one by one.
Q_DECLARE_LOGGING_CATEGORY(frameLog)
