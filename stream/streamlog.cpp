#include "stream/streamlog.h"

Q_LOGGING_CATEGORY(streamLog, "otvp.stream", QtWarningMsg)
