// Every global that src/ defines, put back in the state the module is loaded in, so that one
// process can play many start-ups: the checker reads one file after another, the tests and the
// fuzzers start the plug-in again and again. The real module never needs it, since Windows loads
// each start afresh; the test reset_lists_every_global fails when a global of src/ is not named here.
#pragma once

#include "log/log.h"
#include "settings/settings.h"
#include "smoke/smoke.h"

// The reader's and the log's globals: all that the settings checker and the fuzzers use.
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

// The controller's too. Deleting a listed record calls the host's natives, so only a build with a
// host to answer them (the scripted world) may call this.
inline void resetPluginGlobals() {
    resetLogAndSettings();
    for (LoopedEffect* effect : activeEffects) {
        delete effect;
    }
    activeEffects.clear();
    lastUpdateTick = 0;
}
