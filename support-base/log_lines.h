// The lines of Plumewake.log as the tests, the fuzzers, the checker's tests and the random player
// expect them: their one home on this side, written from what players read, not from src/. A
// change of wording is one edit here, beside the one in the plug-in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace logText {

inline std::string control(std::int32_t id) { return "control toggle smoke " + std::to_string(id); }
inline const std::string beforeColors = "before read colors";
inline std::string color(float r, float g, float b, float scale) {
    char text[256];
    std::snprintf(text, sizeof text, "color r:%5.3f g:%5.3f b:%5.3f scale:%5.3f", static_cast<double>(r),
                  static_cast<double>(g), static_cast<double>(b), static_cast<double>(scale));
    return text;
}

inline const std::string pressed = "control pressed";
// The exhaust's number counts from 0, the bone's index is printed unsigned.
inline std::string checkBoneFor(std::uint32_t exhaust) { return "check bone for exhaust " + std::to_string(exhaust); }
inline std::string checkBoneIndex(std::uint32_t index) { return "check bone index " + std::to_string(index); }
inline const std::string loadingEffects = "loading particle fx";
inline const std::string started = "started particle fx";
inline const std::string colored = "set color";
inline const std::string removing = "removing smoke";
inline const std::string removingOnWrongVehicle = "removing smoke on wrong vehicle";

// The lines written as they are, without a formatting block; every other line is formatted.
inline bool isPlainLine(const std::string& line) {
    for (const std::string* plain : {&beforeColors, &pressed, &loadingEffects, &started, &colored, &removing,
                                     &removingOnWrongVehicle}) {
        if (line == *plain) {
            return true;
        }
    }
    return false;
}

// The start-up: the control line, the marker, then one line per colour group read.
inline std::vector<std::string> startUp(std::int32_t controlId, const std::vector<std::string>& colorLines) {
    std::vector<std::string> lines = {control(controlId), beforeColors};
    lines.insert(lines.end(), colorLines.begin(), colorLines.end());
    return lines;
}

// The lines as the checker's report shows them: each indented by four spaces, on a line of its own.
inline std::string asReportLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "    " + line + "\n";
    }
    return text;
}

} // namespace logText
