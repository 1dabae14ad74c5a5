// The settings file, Plumewake.ini: the toggle control id, then groups of r, g, b, scale.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

struct SmokeColor {
    float r = 255.0f;
    float g = 255.0f;
    float b = 255.0f;
    float scale = 0.3f;
};

// The host control that toggles the smoke; 0 at load.
extern std::int32_t toggleControl;

// The colours in file order; entry i goes on the i-th exhaust bone.
extern std::vector<SmokeColor> smokeColors;

// Reads Plumewake.ini from the working directory and logs what it read. Never reports a failure.
void readSettings();

// The reader behind readSettings, for any stream; stops for good at the first failed extraction.
void readSettingsFrom(std::istream& input);
