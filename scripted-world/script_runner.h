// Runs the registered script on a thread of its own, handing control back and forth so that
// exactly one side runs at a time: scriptWait suspends the script until the next resumeScript.
#pragma once

// Runs the script until it next calls scriptWait; the first call starts the registered entry.
// Returns false when nothing is registered or the script has ended.
bool resumeScript();

// Ends the script at its current scriptWait (it unwinds from there) and joins its thread.
void stopScript();

// How often the plug-in gave back the C++ runtime's exception pool. No module is unloaded in the
// native tests, so the call is only counted here.
extern int runtimePoolReleases;
