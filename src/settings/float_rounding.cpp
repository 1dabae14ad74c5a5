#include "settings/float_rounding.h"

namespace {

// Decimal powers beyond these give no finite nonzero float: 0.1 * 10^40 exceeds the largest
// float, and 10^-46 lies below 2^-150, the half of the least subnormal.
constexpr std::int64_t largestPower = 39;
constexpr std::int64_t smallestPower = -45;

// The quotient is taken with 26 bits above the divisor's top bit, so it holds between 25 and 27
// bits: the 24 a float keeps, the rounding bit and one more, with the remainder as sticky bit.
constexpr int quotientShift = 26;

constexpr std::uint32_t signBit = 0x80000000u;
constexpr std::uint32_t largestFinite = 0x7F7FFFFFu;

int bitLength(std::uint64_t value) {
    return value == 0 ? 0 : 64 - __builtin_clzll(value);
}

// The nearest float to (quotient + f) * 2^binaryPower, with f in [0, 1) and nonzero when sticky.
RoundedFloat roundBinary(bool negative, std::uint64_t quotient, bool sticky, int binaryPower) {
    const std::uint32_t sign = negative ? signBit : 0u;
    const int length = bitLength(quotient);
    int exponent = length - 1 + binaryPower;
    // Below the least normal exponent a float keeps one bit fewer per step down.
    const int kept = exponent >= -126 ? 24 : exponent + 150;
    if (kept < 0) {
        return {sign, false};
    }
    const int dropped = length - kept;
    std::uint64_t mantissa = quotient >> dropped;
    const std::uint64_t rest = quotient & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    if (rest > half || (rest == half && (sticky || (mantissa & 1) != 0))) {
        ++mantissa;
    }
    if (exponent < -126) {
        // A subnormal that rounds up to 2^23 is the least normal, whose pattern is the same number.
        return {sign | static_cast<std::uint32_t>(mantissa), false};
    }
    if (mantissa == std::uint64_t{1} << 24) {
        mantissa >>= 1;
        ++exponent;
    }
    if (exponent > 127) {
        return {sign | largestFinite, true};
    }
    return {sign | static_cast<std::uint32_t>(exponent + 127) << 23 |
                (static_cast<std::uint32_t>(mantissa) & 0x7FFFFFu),
            false};
}

// An unsigned integer wide enough for every number the rounding builds: the largest is a divisor
// of 10^166 (121 digits below a power of -45) shifted by 26 bits, 578 bits; a limb to spare.
class WideNumber {
public:
    static constexpr int limbCount =
        static_cast<int>(((roundedDigitsLimit - smallestPower) * 10 / 3 + quotientShift + 2) / 32 + 2);

    explicit WideNumber(std::uint32_t value) : used(value != 0 ? 1 : 0) { limbs[0] = value; }

    void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (int i = 0; i < used; ++i) {
            std::uint64_t product = std::uint64_t{limbs[i]} * factor + carry;
            limbs[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            limbs[used++] = static_cast<std::uint32_t>(carry);
        }
    }

    void multiplyByPowerOfTen(std::int64_t power) {
        for (; power >= 9; power -= 9) {
            multiplyAdd(1000000000u, 0);
        }
        static const std::uint32_t small[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        multiplyAdd(small[power], 0);
    }

    void shiftLeft(int bits) {
        const int whole = bits / 32, part = bits % 32;
        if (used == 0) {
            return;
        }
        limbs[used] = 0;
        for (int i = used; i >= 0; --i) {
            std::uint32_t high = part != 0 && i > 0 ? limbs[i - 1] >> (32 - part) : 0;
            limbs[i + whole] = limbs[i] << part | high;
        }
        for (int i = 0; i < whole; ++i) {
            limbs[i] = 0;
        }
        used += whole + 1;
        trim();
    }

    void shiftRightOne() {
        for (int i = 0; i < used; ++i) {
            limbs[i] = limbs[i] >> 1 | (i + 1 < used ? limbs[i + 1] << 31 : 0);
        }
        trim();
    }

    int bitLength() const {
        return used == 0 ? 0 : (used - 1) * 32 + ::bitLength(limbs[used - 1]);
    }

    bool isZero() const { return used == 0; }

    bool atLeast(const WideNumber& other) const {
        if (used != other.used) {
            return used > other.used;
        }
        for (int i = used - 1; i >= 0; --i) {
            if (limbs[i] != other.limbs[i]) {
                return limbs[i] > other.limbs[i];
            }
        }
        return true;
    }

    // Requires *this >= other.
    void subtract(const WideNumber& other) {
        std::uint32_t borrow = 0;
        for (int i = 0; i < used; ++i) {
            std::uint64_t taken = std::uint64_t{i < other.used ? other.limbs[i] : 0} + borrow;
            borrow = limbs[i] < taken ? 1 : 0;
            limbs[i] = static_cast<std::uint32_t>(limbs[i] - taken);
        }
        trim();
    }

private:
    void trim() {
        while (used > 0 && limbs[used - 1] == 0) {
            --used;
        }
    }

    std::uint32_t limbs[limbCount + 1] = {};
    int used;
};

// The quotient of numerator by divisor when it is below 2^(quotientShift + 1), one bit at a time;
// the remainder stays in numerator.
std::uint64_t divideShort(WideNumber& numerator, WideNumber divisor) {
    divisor.shiftLeft(quotientShift);
    std::uint64_t quotient = 0;
    for (int bit = quotientShift; bit >= 0; --bit) {
        quotient <<= 1;
        if (numerator.atLeast(divisor)) {
            numerator.subtract(divisor);
            quotient |= 1;
        }
        divisor.shiftRightOne();
    }
    return quotient;
}

constexpr std::uint64_t powersOfTen[] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u,
    10000000000u, 100000000000u, 1000000000000u,
};

// The short numbers that fill settings files, in 64-bit integers: the digits fit, and so do the
// numerator and the divisor once shifted, when the divisor is at most 10^11.
bool roundShort(bool negative, const char* digits, std::size_t count, std::int64_t scale, RoundedFloat& result) {
    if (count > 19) {
        return false;
    }
    std::uint64_t numerator = 0;
    for (std::size_t i = 0; i < count; ++i) {
        numerator = numerator * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    }
    std::uint64_t divisor = 1;
    if (scale >= 0) {
        if (scale > 12 || numerator > UINT64_MAX / powersOfTen[scale]) {
            return false;
        }
        numerator *= powersOfTen[scale];
    } else if (scale < -11) {
        return false;
    } else {
        divisor = powersOfTen[-scale];
    }
    const int shift = quotientShift - (bitLength(numerator) - bitLength(divisor));
    if (shift > 0) {
        numerator <<= shift;
    } else {
        divisor <<= -shift;
    }
    result = roundBinary(negative, numerator / divisor, numerator % divisor != 0, -shift);
    return true;
}

} // namespace

RoundedFloat roundDecimal(bool negative, const char* digits, std::size_t count, std::int64_t power) {
    if (count == 0 || power < smallestPower) {
        return {negative ? signBit : 0u, false};
    }
    if (power > largestPower) {
        return {(negative ? signBit : 0u) | largestFinite, true};
    }
    // The value is the digits as an integer times 10^scale.
    const std::int64_t scale = power - static_cast<std::int64_t>(count);
    RoundedFloat result;
    if (roundShort(negative, digits, count, scale, result)) {
        return result;
    }
    WideNumber numerator(0);
    for (std::size_t i = 0; i < count; ++i) {
        numerator.multiplyAdd(10, static_cast<std::uint32_t>(digits[i] - '0'));
    }
    WideNumber divisor(1);
    if (scale >= 0) {
        numerator.multiplyByPowerOfTen(scale);
    } else {
        divisor.multiplyByPowerOfTen(-scale);
    }
    const int shift = quotientShift - (numerator.bitLength() - divisor.bitLength());
    if (shift > 0) {
        numerator.shiftLeft(shift);
    } else {
        divisor.shiftLeft(-shift);
    }
    const std::uint64_t quotient = divideShort(numerator, divisor);
    return roundBinary(negative, quotient, !numerator.isZero(), -shift);
}
