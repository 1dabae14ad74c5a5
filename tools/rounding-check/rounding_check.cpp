// The settings locale's float extraction against the C runtime's strtof on generated texts (glibc's
// natively, MinGW's in the Windows build, which the plug-in's reading went through before): the hard
// cases of rounding to a float (midpoints between two floats, texts a hair above or below one with
// a long tail of digits, subnormals, the limits of the range and their midpoints, powers of two and
// ten) and plain random digits, each written in one of the many ways the grammar allows.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "command-line/command_line.h"
#include "settings/number_reading.h"

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // In [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high) {
        return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool oneIn(int n) { return next() % static_cast<std::uint64_t>(n) == 0; }
};

// A positive decimal: 0.<digits> * 10^power, the first digit not '0'.
struct Decimal {
    std::string digits;
    std::int64_t power;
};

// The digits and the power of a number as printf's %e writes it.
Decimal printedDecimal(const char* text) {
    Decimal decimal;
    const char* exponent = std::strchr(text, 'e');
    for (const char* at = text; at < exponent; ++at) {
        if (*at != '.') {
            decimal.digits += *at;
        }
    }
    decimal.digits.erase(decimal.digits.find_last_not_of('0') + 1);
    decimal.power = std::strtol(exponent + 1, nullptr, 10) + 1;
    return decimal;
}

// The exact decimal of a double that is a float, the midpoint of two or a power of two in the
// float range: at most 113 significant digits, so 120 printed are exact.
Decimal exactDecimal(double value) {
    char text[160];
    std::snprintf(text, sizeof text, "%.119e", value);
    return printedDecimal(text);
}

// The first significant digits of a double, rounded by printf.
Decimal shortDecimal(double value, int significant) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", significant - 1, value);
    return printedDecimal(text);
}

double floatAt(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Halfway between the float with these bits and the next one up; above the largest float the
// next one up stands at 2^128, where the range ends.
double midpointAbove(std::uint32_t bits) {
    double next = bits == 0x7F7FFFFFu ? std::ldexp(1.0, 128) : floatAt(bits + 1);
    return (floatAt(bits) + next) / 2;
}

// A hair above or below the decimal: a tail of zeros then a one, or the last digit one less and a
// tail of nines; the tail is often longer than the digits a reader could keep.
Decimal nudged(Decimal decimal, Random& random) {
    std::size_t tail = static_cast<std::size_t>(random.oneIn(3) ? random.between(1, 20) : random.between(100, 400));
    switch (random.between(0, 3)) {
    case 0:
        decimal.digits += std::string(tail, '0') + "1";
        break;
    case 1:
        decimal.digits.back() = static_cast<char>(decimal.digits.back() - 1);
        decimal.digits += std::string(tail, '9');
        break;
    case 2: // the same value with zeros to spare
        decimal.digits += std::string(tail, '0');
        break;
    default: // a tail of digits that are not all zero, past the first 120
        if (decimal.digits.size() < 125) {
            decimal.digits += std::string(125 - decimal.digits.size(), '0');
        }
        decimal.digits += std::to_string(random.next());
        break;
    }
    return decimal;
}

// The decimal in one of the grammar's forms: a sign or none, the point anywhere or nowhere,
// leading zeros, an exponent in either case and with either sign, or none when it is zero.
std::string written(const Decimal& decimal, Random& random) {
    std::string text = random.oneIn(2) ? "" : random.oneIn(2) ? "-" : "+";
    const std::int64_t count = static_cast<std::int64_t>(decimal.digits.size());
    std::int64_t point = random.oneIn(2) ? decimal.power : random.between(-3, count + 3);
    if (point > count + 40 || point < -40) {
        point = random.between(0, count);
    }
    if (random.oneIn(8)) {
        text += "00";
    }
    if (point <= 0) {
        text += (random.oneIn(4) ? "." : "0.") + std::string(static_cast<std::size_t>(-point), '0') + decimal.digits;
    } else if (point >= count) {
        text += decimal.digits + std::string(static_cast<std::size_t>(point - count), '0');
        if (random.oneIn(3)) {
            text += random.oneIn(2) ? "." : ".00";
        }
    } else {
        text += decimal.digits.substr(0, static_cast<std::size_t>(point)) + "." +
                decimal.digits.substr(static_cast<std::size_t>(point));
    }
    std::int64_t exponent = decimal.power - point;
    if (exponent != 0 || random.oneIn(4)) {
        text += random.oneIn(2) ? "e" : "E";
        if (exponent >= 0 && random.oneIn(3)) {
            text += "+";
        }
        text += std::to_string(exponent);
    }
    return text;
}

std::uint32_t randomFiniteFloat(Random& random) {
    std::uint32_t bits;
    do {
        bits = static_cast<std::uint32_t>(random.next()) & 0x7FFFFFFFu;
    } while (bits >= 0x7F800000u);
    return bits;
}

// The ends of the range and the roundings there.
const double limits[] = {
    FLT_MAX,
    std::ldexp(1.0, 128) - std::ldexp(1.0, 103), // the midpoint above the largest float
    std::ldexp(1.0, 128) - std::ldexp(1.0, 104) - std::ldexp(1.0, 103),
    std::ldexp(1.0, 128),
    FLT_MIN,
    double{FLT_MIN} - std::ldexp(1.0, -150), // the midpoint below the least normal
    std::ldexp(1.0, -149),           // the least subnormal
    std::ldexp(1.0, -150),           // half of it, which ties to zero
    std::ldexp(3.0, -151),
    std::ldexp(3.0, -150),
    std::ldexp(1.0, -151),
};

enum Kind { Midpoint, NearMidpoint, Subnormal, Limit, Power, RandomDigits, kindCount };
const char* const kindNames[] = {
    "midpoints", "near midpoints", "subnormals", "limits", "powers of two and ten", "random digits",
};

Decimal makeDecimal(Kind kind, Random& random) {
    switch (kind) {
    case Midpoint:
        return exactDecimal(midpointAbove(randomFiniteFloat(random)));
    case NearMidpoint:
        return nudged(exactDecimal(midpointAbove(randomFiniteFloat(random))), random);
    case Subnormal: {
        std::uint32_t bits = static_cast<std::uint32_t>(random.next()) & 0x7FFFFFu;
        if (bits == 0 || random.oneIn(3)) {
            return exactDecimal(midpointAbove(bits));
        }
        return random.oneIn(2) ? shortDecimal(floatAt(bits), static_cast<int>(random.between(1, 12)))
                               : exactDecimal(floatAt(bits));
    }
    case Limit: {
        double limit = limits[random.next() % (sizeof limits / sizeof limits[0])];
        switch (random.between(0, 2)) {
        case 0:
            return exactDecimal(limit);
        case 1:
            return nudged(exactDecimal(limit), random);
        default:
            return shortDecimal(limit, static_cast<int>(random.between(1, 20)));
        }
    }
    case Power:
        if (random.oneIn(2)) {
            Decimal power = exactDecimal(std::ldexp(1.0, static_cast<int>(random.between(-155, 130))));
            return random.oneIn(3) ? nudged(power, random) : power;
        }
        return Decimal{"1", random.between(-50, 42)};
    default: {
        std::size_t count = static_cast<std::size_t>(random.oneIn(10) ? random.between(20, 300) : random.between(1, 19));
        Decimal decimal{std::string(1, static_cast<char>('1' + random.between(0, 8))), 0};
        while (decimal.digits.size() < count) {
            decimal.digits += static_cast<char>('0' + random.between(0, 9));
        }
        decimal.power = random.oneIn(20) ? random.between(-500, 500) : random.between(-48, 41);
        return decimal;
    }
    }
}

struct Outcome {
    std::uint32_t bits;
    bool failed;
};

// What the plug-in reads: the runtime's float, with the largest finite one of the sign and a
// failure for a number beyond the range.
Outcome runtimeReading(const std::string& text) {
    char* end = nullptr;
    float value = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size()) {
        std::printf("rounding_check: the runtime stops early in %s\n", text.c_str());
        std::exit(1);
    }
    bool failed = std::isinf(value);
    if (failed) {
        value = std::copysign(FLT_MAX, value);
    }
    Outcome outcome{0, failed};
    std::memcpy(&outcome.bits, &value, sizeof value);
    return outcome;
}

// MinGW's strtof reads an exact tie among the subnormals that rounds up to a power of two, such as
// 3/2 of the least subnormal, as the least normal float; the plug-in reads it to even, as glibc does.
bool runtimeTieFault(const Outcome& read, const Outcome& runtime) {
#ifdef _WIN32
    const std::uint32_t magnitude = read.bits & 0x7FFFFFFFu;
    return (runtime.bits & 0x7FFFFFFFu) == 0x00800000u && magnitude < 0x00800000u && magnitude != 0 &&
           (magnitude & (magnitude - 1)) == 0 && (runtime.bits ^ read.bits) >> 31 == 0;
#else
    (void)read;
    (void)runtime;
    return false;
#endif
}

const char* const usage =
    "usage: rounding_check [--count N] [--seed S]\n"
    "  Reads N (10000000) generated texts with the settings' float extraction and compares each\n"
    "  with the C runtime's strtof; the seed S (1) picks the texts. Ends with status 1 when one\n"
    "  differs.\n";

} // namespace

int main(int argc, char** argv) {
    unsigned long long count = 10000000, seed = 1;
    CommandLine line("rounding_check", usage);
    line.number("--count", count);
    line.number("--seed", seed);
    line.read(argc, argv);

    Random random{seed};
    std::istringstream in;
    in.imbue(settingsLocale());
    unsigned long long texts[kindCount] = {}, differ[kindCount] = {};
    unsigned long long shown = 0, tieFaults = 0;
    for (unsigned long long i = 0; i < count; ++i) {
        Kind kind = static_cast<Kind>(i % kindCount);
        std::string text = written(makeDecimal(kind, random), random);
        in.str(text);
        in.clear();
        float value = 12345.0f;
        in >> value;
        Outcome read{0, in.fail()};
        std::memcpy(&read.bits, &value, sizeof value);
        Outcome expected = runtimeReading(text);
        ++texts[kind];
        if (runtimeTieFault(read, expected) && !read.failed && !expected.failed && in.eof()) {
            ++tieFaults;
        } else if (read.bits != expected.bits || read.failed != expected.failed || !in.eof()) {
            ++differ[kind];
            if (shown++ < 10) {
                std::printf("differs: %s read %08" PRIX32 "%s, the runtime %08" PRIX32 "%s\n", text.c_str(), read.bits,
                            read.failed ? " failed" : "", expected.bits, expected.failed ? " failed" : "");
            }
        }
    }
    unsigned long long total = 0;
    for (int kind = 0; kind < kindCount; ++kind) {
        std::printf("%-22s %10llu texts, %llu differ\n", kindNames[kind], texts[kind], differ[kind]);
        total += differ[kind];
    }
    if (tieFaults != 0) {
        std::printf("%llu subnormal ties read to even, which the runtime reads as the least normal\n", tieFaults);
    }
    std::printf("rounding_check: %llu texts (seed %llu), %llu differ from the runtime\n", count, seed, total);
    return total == 0 ? 0 : 1;
}
