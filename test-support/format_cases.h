// Formatted texts and their exact results, checked in the native tests and in the Windows build,
// whose C runtime formats floats on its own.
#pragma once

#include <cstdint>
#include <string>

#include "log/log.h"

struct FormatCase {
    const char* format; // null for the colour line
    std::int32_t value;
    float color[4];
    const char* expected;
};

inline const FormatCase formatCases[] = {
    {"control toggle smoke %i", -1, {}, "control toggle smoke -1"},
    {"check bone index %u", -1, {}, "check bone index 4294967295"},
    {"exhaust_%u", 2, {}, "exhaust_2"},
    {"control toggle smoke %i", INT32_MIN, {}, "control toggle smoke -2147483648"},
    {nullptr, 0, {255.0f, 255.0f, 255.0f, 0.3f}, "color r:255.000 g:255.000 b:255.000 scale:0.300"},
    {nullptr, 0, {-1.5f, 300.25f, 0.0f, 1e-4f}, "color r:-1.500 g:300.250 b:0.000 scale:0.000"},
    // The widened float is rounded, not the float's decimal text.
    {nullptr, 0, {0.0005f, 2.0626f, 0.0f, 1234567.0f}, "color r:0.001 g:2.063 b:0.000 scale:1234567.000"},
    // The largest magnitudes print every digit: 193 and 197 characters.
    {nullptr, 0, {3.40282347e38f, 3.40282347e38f, 3.40282347e38f, 3.40282347e38f},
     "color r:340282346638528859811704183484516925440.000 g:340282346638528859811704183484516925440.000"
     " b:340282346638528859811704183484516925440.000 scale:340282346638528859811704183484516925440.000"},
    {nullptr, 0, {-3.40282347e38f, -3.40282347e38f, -3.40282347e38f, -3.40282347e38f},
     "color r:-340282346638528859811704183484516925440.000 g:-340282346638528859811704183484516925440.000"
     " b:-340282346638528859811704183484516925440.000 scale:-340282346638528859811704183484516925440.000"},
};

// The text that the plug-in's formatting step leaves in formatBuffer for one case.
inline std::string formatted(const FormatCase& row) {
    if (row.format) {
        const char* text = formatValue(row.format, row.value);
        return text ? text : "<no text>";
    }
    logColor(row.color[0], row.color[1], row.color[2], row.color[3]);
    return formatBuffer ? formatBuffer : "<no text>";
}
