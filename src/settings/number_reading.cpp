#include "settings/number_reading.h"

#include <cstdint>
#include <string>
#ifdef __wasm__
#include <cfloat>
#include <cmath>
#include <cstdlib>
#endif

namespace {

// A float, or a midpoint between two, has at most 113 significant digits; with more kept, and one
// digit standing for any others that are not zero, the kept text rounds as the whole number does.
constexpr std::size_t keptDigits = 120;

// Far beyond the float range either way, and short to write.
constexpr std::int64_t exponentBound = 1000;

// Exponent digits stop counting here; the sum with a digit count still fits in 64 bits.
constexpr std::int64_t exponentCeiling = 1000000000000;

// The runtime's own conversion, handed only the short text, so that a number reads bit for bit
// as before wherever it read right (the library's converter went wrong on very long texts).
struct ShortTextConverter : std::num_get<char, const char*> {
    ShortTextConverter() : std::num_get<char, const char*>(1) {}
};

class FloatReader : public std::num_get<char> {
protected:
    // The characters taken, where the next extraction starts, eof, and failbit with 0 for a text
    // that is not a number, are those of the library's extraction in the classic locale.
    iter_type do_get(iter_type at, iter_type end, std::ios_base& io, std::ios_base::iostate& state,
                     float& value) const override {
        bool atEnd = at == end;
        char c = atEnd ? '\0' : *at;
        auto advance = [&] {
            if (++at == end) {
                atEnd = true;
            } else {
                c = *at;
            }
        };

        std::string text;
        text.reserve(keptDigits + 16);
        if (!atEnd && (c == '+' || c == '-')) {
            text += c;
            advance();
        }
        std::string significant;
        bool sticky = false;
        bool mantissa = false, point = false, scientific = false;
        bool exponentDigits = false, negativeExponent = false;
        std::int64_t pointShift = 0; // the value is 0.<significant> * 10^(pointShift + exponent)
        std::int64_t exponent = 0;
        while (!atEnd) {
            if (c >= '0' && c <= '9') {
                mantissa = true;
                if (scientific) {
                    exponentDigits = true;
                    if (exponent < exponentCeiling) {
                        exponent = exponent * 10 + (c - '0');
                    }
                } else if (significant.empty() && c == '0') {
                    pointShift -= point;
                } else {
                    pointShift += !point;
                    if (significant.size() < keptDigits) {
                        significant += c;
                    } else {
                        sticky |= c != '0';
                    }
                }
            } else if (c == '.' && !point && !scientific) {
                point = true;
            } else if ((c == 'e' || c == 'E') && !scientific && mantissa) {
                scientific = true;
                advance();
                if (atEnd) {
                    break;
                }
                if (c != '+' && c != '-') {
                    continue;
                }
                negativeExponent = c == '-';
            } else {
                break;
            }
            advance();
        }

        if (!mantissa || (scientific && !exponentDigits)) {
            value = 0.0f;
            state |= std::ios_base::failbit;
        } else {
            if (significant.empty()) {
                text += '0';
            } else {
                std::int64_t power = pointShift + (negativeExponent ? -exponent : exponent);
                power = power < -exponentBound ? -exponentBound : power > exponentBound ? exponentBound : power;
                text += "0." + significant + (sticky ? "1" : "") + "e" + std::to_string(power);
            }
#ifdef __wasm__
            // The colour page's build runs on libc++, which fails a float that underflows where the
            // plug-in's libstdc++ keeps its value; libstdc++'s rules, on the same short text.
            value = std::strtof(text.c_str(), nullptr);
            if (std::isinf(value)) {
                value = std::copysign(FLT_MAX, value);
                state |= std::ios_base::failbit;
            }
#else
            std::ios_base::iostate converted = std::ios_base::goodbit;
            ShortTextConverter converter;
            converter.get(text.data(), text.data() + text.size(), io, converted, value);
            state |= converted & std::ios_base::failbit;
#endif
        }
        if (atEnd) {
            state |= std::ios_base::eofbit;
        }
        return at;
    }
};

} // namespace

std::locale settingsLocale() {
    return std::locale(std::locale::classic(), new FloatReader);
}
