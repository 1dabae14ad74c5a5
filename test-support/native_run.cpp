/*
 * Prepares the plug-in and the shared world for a run, then turns what the run left, the log file
 * and the recorded host events, into lists of strings. The log is found by its bare name, so the
 * working directory must be the run's own.
 */
#include "test-support/native_run.h"

#include <algorithm>

#include "host/load_state.h"
#include "support-base/files.h"

std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

void resetPluginState() {
    // The records' destructors call natives, which are not part of any test's transcript.
    bool wasUnloaded = world.unloaded;
    std::size_t recorded = hostEvents.size();
    resetPluginGlobals();
    hostEvents.resize(recorded);
    world.unloaded = wasUnloaded;
    // An allocation failure still armed from one run would otherwise strike in the next.
    blockAllocationsBeforeFailing = 0;
    failingBlockAllocations = 0;
}

std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::string text = readBytes("Plumewake.log");
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Text after the last line end is marked: "a\nb" gives "a" and "b<no line end>", and an empty
    // file gives no entries.
    if (start < text.size()) {
        lines.push_back(text.substr(start) + "<no line end>");
    }
    return lines;
}

std::vector<std::string> transcriptFrom(std::size_t from) {
    std::vector<std::string> lines = transcript();
    // Clamped, so that a start past the end gives an empty list.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())));
    return lines;
}

std::vector<std::string> boneLookups() {
    std::vector<std::string> names;
    for (const HostEvent& event : hostEvents) {
        if (nativeLabel(event.hash) == "boneIndexByName") {
            names.push_back(event.texts.at(1));
        }
    }
    return names;
}

void sitInTwoExhaustVehicle() {
    world.vehicle = 7;
    world.bones[7] = {{"exhaust", 3}, {"exhaust_2", 4}};
    world.clock = 1000;
}
