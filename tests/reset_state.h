// Puts the log and settings globals back in their load-time state, so that one test process can
// play many start-ups.
#pragma once

#include "log/log.h"
#include "settings/settings.h"

inline void resetLogAndSettings() {
    if (logStream.is_open()) {
        logStream.close();
    }
    logStream.clear();
    smokeColors.clear();
    toggleControl = 0;
    delete[] formatBuffer;
    formatBuffer = nullptr;
}
