// The nearest float to a decimal number, ties to even, computed on the exact value with integers
// only: no allocation, no locale, no floating-point arithmetic, so every build gives the same bits
// whatever the runtime, its locale or the rounding mode the host process has set.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest digit string the rounding takes: wider numbers are never built from it.
constexpr std::size_t roundedDigitsLimit = 121;

struct RoundedFloat {
    std::uint32_t bits; // the float's bit pattern; the largest finite float of the sign on overflow
    bool overflow;      // the number's magnitude rounds beyond the largest finite float
};

// The float nearest to 0.<digits> * 10^power, negated when negative. digits holds count decimal
// digit characters, at most roundedDigitsLimit, the first not '0'; count 0 stands for zero. A
// value below the least subnormal's half rounds to a zero of the sign, without overflow.
RoundedFloat roundDecimal(bool negative, const char* digits, std::size_t count, std::int64_t power);
