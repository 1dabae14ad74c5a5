#include "settings/number_reading.h"

#include <cstdint>
#include <cstring>

#include "settings/float_rounding.h"

namespace {

// A float, or a midpoint between two, has at most 113 significant digits; with more kept, and one
// digit standing for any others that are not zero, the kept digits round as the whole number does.
constexpr std::size_t keptDigits = 120;

static_assert(keptDigits + 1 <= roundedDigitsLimit, "the sticky digit must reach the rounding");

// Exponent digits stop counting here; the sum with a digit count still fits in 64 bits.
constexpr std::int64_t exponentCeiling = 1000000000000;

class FloatReader : public std::num_get<char> {
protected:
    // The characters taken, where the next extraction starts, eof, and failbit with 0 for a text
    // that is not a number, are those of the library's extraction in the classic locale.
    iter_type do_get(iter_type at, iter_type end, std::ios_base&, std::ios_base::iostate& state,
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

        // Rounded here, not by the runtime's conversion: MinGW's switches the whole process's
        // locale for every number, under the host's other threads, and allocates.
        bool negative = false;
        if (!atEnd && (c == '+' || c == '-')) {
            negative = c == '-';
            advance();
        }
        char significant[keptDigits + 1];
        std::size_t kept = 0;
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
                } else if (kept == 0 && c == '0') {
                    pointShift -= point;
                } else {
                    pointShift += !point;
                    if (kept < keptDigits) {
                        significant[kept++] = c;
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
            if (sticky) {
                significant[kept++] = '1';
            }
            RoundedFloat rounded =
                roundDecimal(negative, significant, kept, pointShift + (negativeExponent ? -exponent : exponent));
            std::memcpy(&value, &rounded.bits, sizeof value);
            if (rounded.overflow) {
                state |= std::ios_base::failbit;
            }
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
