/*
 * Defines the frameLog category, with QtInfoMsg as its threshold for enabled messages.
 */
#include "log/framelog.h"

Q_LOGGING_CATEGORY(frameLog, "otvp.frame", QtInfoMsg)
