#include "settings/settings.h"

#include <fstream>
#include <locale>

#include "log/log.h"
#include "settings/number_reading.h"

std::int32_t toggleControl = 0;
std::vector<SmokeColor> smokeColors;

void readSettingsFrom(std::istream& input) {
    // The stream's own extraction rules decide every outcome: eof, a stray character,
    // an out-of-range id clamped with failbit, a float too large.
    input.imbue(settingsLocale());
    input >> toggleControl;
    logValue("control toggle smoke %i", toggleControl);
    logLine("before read colors");
    while (!input.fail()) {
        SmokeColor color;
        input >> color.r >> color.g >> color.b >> color.scale;
        if (!input.fail()) {
            smokeColors.push_back(color);
            logColor(color.r, color.g, color.b, color.scale);
        }
    }
}

void readSettings() {
    // A file that cannot be opened leaves the stream failed, which the reader treats as empty.
    std::ifstream file("Plumewake.ini");
    readSettingsFrom(file);
}
