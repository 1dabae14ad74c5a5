// Numbers far longer than any float needs, and what one extraction in the settings locale makes
// of each: checked natively and in the Windows build, whose runtime went wrong on such texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "settings/number_reading.h"

struct LongNumber {
    const char* what;
    std::string text;
    std::uint32_t bits; // the float read
    bool failed;        // too large: the nearest limit, and the stream fails
};

inline const std::vector<LongNumber>& longNumbers() {
    const std::string zeros(100000, '0');
    // 1 + 2^-24, halfway between 1 and the next float up; and 2^-150, halfway between 0 and the least.
    const std::string halfAboveOne = "1.000000059604644775390625";
    const std::string halfLeast = "7.006492321624085354618647916449580656401309709382578858785341419448955413429303"
                                  "00743319094181060791015625e-46";
    static const std::vector<LongNumber> numbers = {
        {"20038 zeros, then as many down", "1" + std::string(20038, '0') + "e-20038", 0x3F800000, false},
        {"40000 zeros after the point, then as many up", "0." + std::string(39999, '0') + "1e40000", 0x3F800000,
         false},
        {"100000 ones after the point", "1." + std::string(100000, '1'), 0x3F8E38E4, false},
        {"halfway above 1, zeros after: to even", halfAboveOne + zeros, 0x3F800000, false},
        {"halfway above 1, a last 1 far away: up", halfAboveOne + zeros + "1", 0x3F800001, false},
        {"halfway to the least subnormal, exactly: to even", halfLeast, 0x00000000, false},
        {"just above halfway to the least subnormal",
         std::string(halfLeast).insert(halfLeast.size() - 4, zeros + "1"), 0x00000001, false},
        {"the largest float's midpoint above: too large", "340282356779733661637539395458142568448." + zeros,
         0x7F7FFFFF, true},
        {"just below the largest float's midpoint", "-340282356779733661637539395458142568447." +
         std::string(100000, '9'), 0xFF7FFFFF, false},
        {"100001 digits: too large", "1" + zeros, 0x7F7FFFFF, true},
        {"a one 100001 places after the point", "-0." + zeros + "1", 0x80000000, false},
        {"an exponent with 100000 leading zeros", "1e" + zeros + "5", 0x47C35000, false},
        {"an exponent of 100000 nines, down", "1e-" + std::string(100000, '9'), 0x00000000, false},
        {"zero with an exponent of 100000 nines", "0e" + std::string(100000, '9'), 0x00000000, false},
        {"zeros before a small exponent", zeros + "2.5e-3", 0x3B23D70A, false},
        // Every one of its 113 significant digits decides: fewer kept, it reads one float too low.
        {"the 113-digit midpoint below the least normal, ties up to even",
         "0.000000000000000000000000000000000000011754942807573642917278829910357665133228589927589904276829631184"
         "250030649651730385585324256680905818939208984375",
         0x00800000, false},
        // MinGW's runtime read this tie, 3/2 of the least subnormal, as the least normal float.
        {"the tie at 3/2 of the least subnormal, up to even 2",
         "2.1019476964872256063855943749348741969203929128147736576356024258346866240287909022299572825431823730468750e-45",
         0x00000002, false},
    };
    return numbers;
}

// What one float extraction from a stream made: the value's bits, the stream's state, and where
// the next extraction starts (-1 once the stream has failed).
struct FloatRead {
    std::uint32_t bits;
    std::ios_base::iostate state;
    std::streamoff next;
};

// One float extraction from the text followed by a space, in the given locale.
inline FloatRead extractFloat(const std::string& text, const std::locale& locale) {
    std::istringstream in(text);
    in.imbue(locale);
    float value = 12345.0f;
    in >> value;
    FloatRead extraction{0, in.rdstate(), 0};
    std::memcpy(&extraction.bits, &value, sizeof value);
    in.clear();
    extraction.next = in.tellg();
    return extraction;
}
