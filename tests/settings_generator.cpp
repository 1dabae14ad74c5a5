/*
 * Builds random settings files out of one Random sequence, and separately turns file bytes into
 * the text a Windows text-mode read would give. makeSettingsFile lays down a control token, then
 * separators and float tokens with stray items between some of them. The float tokens lean towards
 * the hard spots of decimal-to-float conversion, so Decimal holds exact values as digit strings
 * and the helpers around it do the arithmetic by hand, where a double would round. Random is the
 * one piece of state, passed by reference throughout: adding, dropping or moving a draw changes
 * everything drawn after it for the same seed.
 */
#include "tests/settings_generator.h"

#include <utility>

namespace {

// A decimal number as digits and the count of them after the point.
struct Decimal {
    // Most significant digit first, with no sign and no point; leading zeros may occur after a
    // borrow in justBelow.
    std::string digits;
    int scale = 0;
};

// The loop body runs before the test, so that 0 gives "0" and not an empty text.
std::string decimal(std::uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

// Long multiplication in place, from the last digit to the first. "75" times 2: 5 gives 10, so 0
// and carry 1; 7 gives 14 + 1 = 15, so 5 and carry 1; the carry left over goes in front, for
// "150".
void multiply(std::string& digits, unsigned factor) {
    unsigned carry = 0;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        unsigned product = static_cast<unsigned>(*digit - '0') * factor + carry;
        *digit = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    // The carry can have more than one digit when the factor is above 10, hence a loop and not a
    // single insert.
    while (carry != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
}

// The exact value mantissa * 2^exponent, which every binary float has in decimal.
Decimal exactly(std::uint64_t mantissa, int exponent) {
    Decimal number{decimal(mantissa), 0};
    for (; exponent > 0; --exponent) {
        multiply(number.digits, 2);
    }
    // Halving is written as times 5 and one more decimal place, since 1/2 = 5/10. This keeps the
    // digits whole and the value exact: 3 * 2^-2 goes 3, 15, 75 with scale 2, which is 0.75.
    for (; exponent < 0; ++exponent) {
        multiply(number.digits, 5);
        ++number.scale;
    }
    return number;
}

// The number less one unit in its last place, then nines: just below the value.
Decimal justBelow(Decimal number) {
    // Borrows through the trailing zeros: "100" becomes "099", then "099999" with the scale up by
    // 3. The number must be above zero, or there is no digit to borrow from; someFloat gives
    // mantissas of at least 1.
    std::size_t at = number.digits.size();
    while (at > 0 && number.digits[at - 1] == '0') {
        number.digits[--at] = '9';
    }
    if (at > 0) {
        --number.digits[at - 1];
    }
    number.digits += "999";
    number.scale += 3;
    return number;
}

// Adds a millionth of the last place: 0.75 becomes 0.75000001. No carry can arise, because the
// digits are appended and not added.
Decimal justAbove(Decimal number) {
    number.digits += "000001";
    number.scale += 6;
    return number;
}

// Writes the number without an exponent. Digits "75" with scale 3 are padded to "0075", so that
// one digit stands before the point, and give "0.075". With scale 0 there is no point at all,
// which longNumber checks for.
std::string plain(const Decimal& number) {
    std::string digits = number.digits;
    if (number.scale == 0) {
        return digits;
    }
    while (digits.size() <= static_cast<std::size_t>(number.scale)) {
        digits.insert(digits.begin(), '0');
    }
    digits.insert(digits.end() - number.scale, '.');
    return digits;
}

// d.ddd e±n, with at most `significant` digits kept (cut, not rounded).
std::string scientific(const Decimal& number, std::size_t significant, bool upper) {
    // Leading zeros are skipped, because the exponent is counted from the first digit that is not
    // zero.
    std::size_t first = number.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return "0e0";
    }
    std::string digits = number.digits.substr(first, significant);
    // The power of ten of that first digit: "75" with scale 3 gives 2 - 1 - 3 = -2, so the text is
    // 7.5e-2. It is taken from the whole number, so cutting digits does not change it.
    long exponent = static_cast<long>(number.digits.size() - first) - 1 - number.scale;
    std::string text = digits.substr(0, 1);
    if (digits.size() > 1) {
        text += "." + digits.substr(1);
    }
    text += upper ? "E" : "e";
    if (exponent < 0) {
        text += "-" + decimal(static_cast<std::uint64_t>(-exponent));
    } else {
        text += decimal(static_cast<std::uint64_t>(exponent));
    }
    return text;
}

// The run may begin with zeros, and a count of 0 gives an empty text without a draw.
std::string digitRun(Random& random, std::uint32_t count) {
    std::string digits;
    for (std::uint32_t i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + random.below(10));
    }
    return digits;
}

// The array size comes from the argument, which may also be a braced list. An entry written twice
// is twice as likely.
template <std::size_t N>
const char* pick(Random& random, const char* const (&items)[N]) {
    return items[random.below(N)];
}

// A binary float's exponent and 24-bit mantissa, mostly at the ends of the range.
std::pair<std::uint64_t, int> someFloat(Random& random) {
    int exponent;
    // Two of the five rolls fall to the default, which covers the whole range from -126 to 127.
    switch (random.below(5)) {
    case 0: exponent = 118 + static_cast<int>(random.below(10)); break; // up to FLT_MAX
    case 1: exponent = -126 + static_cast<int>(random.below(6)); break;  // subnormals and the least normals
    case 2: exponent = 20 + static_cast<int>(random.below(8)); break;    // where floats are whole numbers
    default: exponent = -126 + static_cast<int>(random.below(254)); break;
    }
    // A normal float has its top mantissa bit set, so the mantissa runs from 2^23 to 2^24 - 1.
    std::uint64_t mantissa = (1u << 23) + random.below(1u << 23);
    if (exponent == -126 && random.percent(50)) {
        mantissa = 1 + random.below((1u << 23) - 1); // subnormal
    }
    if (random.percent(3)) {
        return {(1u << 24) - 1, 127}; // FLT_MAX
    }
    // The mantissa is a whole number here, so the 23 places after its binary point come off the
    // exponent: 2^23 with exponent 0 is returned as 2^23 * 2^-23 = 1.
    return {mantissa, exponent - 23};
}

// A float's exact value, or the midpoint to its upper neighbour, on it or just to either side.
std::string binaryBoundary(Random& random) {
    auto [mantissa, exponent] = someFloat(random);
    // The midpoint m + 1/2 is kept whole by doubling it and taking one off the exponent. For 1 =
    // 2^23 * 2^-23 this is 16777217 * 2^-24, halfway to the next float. For FLT_MAX it is the
    // point from which rounding to nearest overflows.
    Decimal number = random.percent(30) ? exactly(mantissa, exponent) : exactly(2 * mantissa + 1, exponent - 1);
    switch (random.below(3)) {
    case 0: number = justBelow(number); break;
    case 1: number = justAbove(number); break;
    default: break;
    }
    if (random.percent(50)) {
        return plain(number);
    }
    // Half of these keep all digits and so stay on their side of the boundary. The others are cut
    // to 6 to 17 digits, which may move the value a little towards zero.
    std::size_t significant = random.percent(50) ? std::string::npos : 6 + random.below(12);
    return scientific(number, significant, random.percent(20));
}

// Texts around the largest float, the least one and zero, along with exponents too large for an
// int and exponents padded with zeros that leave the value in range.
const char* const limitFloats[] = {
    "3.40282347e38", "3.4028235e38", "3.4028236e38", "3.40282357e+38", "340282346638528859811704183484516925440",
    "340282356779733661637539395458142568448", "340282356779733661637539395458142568447.9", "1e38", "1e39",
    "1E+39", "1e-45", "1.4e-45", "1.401298464324817e-45", "7e-46", "7.006492321624086e-46",
    "7.006492321624085e-46", "7.1e-46", "1e-46", "1.17549435e-38", "1.1754942e-38", "1e-38", "1e-400",
    "1e400", "1e-99999999999", "1e99999999999", "0e999999", "0.0", "0", "-0", "-0.0", "+0e-5",
    "1e0000000000000000000038", "1e-0000000000000000000000045", "0.000000000000000000000000000000000000000000001",
};

// Texts that break off or go wrong at different places: after the sign, the point or the e, or at
// a second point. The hexadecimal, inf and nan forms are here because strtod takes them, though
// they are not plain decimals.
const char* const malformedNumbers[] = {
    "+", "-", ".", "e5", "1e", "1e+", "1E-", "+-1", "-+1", "--1", "1..2", "1.2.3", "0x1p3", "0x1A", "inf",
    "-inf", "nan", "NaN", "INF", "infinity", "1e+e", ".e1", "+.", "1_000", "1'000", "1,5", "5e+-1", "e",
};

// Odd sixteenths: exact binary values that fall halfway between two three-decimal texts.
const char* const sixteenths[] = {"0625", "1875", "3125", "4375", "5625", "6875", "8125", "9375"};

// Up to 100000, mostly far fewer.
std::uint32_t longLength(Random& random) {
    // The digit picks a ceiling of 100, 1000, 10000 or 100000 with equal odds, and the length is
    // then even between 1 and that ceiling.
    std::uint32_t most = pick(random, {"2", "3", "4", "5"})[0] - '0';
    std::uint32_t ceiling = 1;
    for (; most > 0; --most) {
        ceiling *= 10;
    }
    return 1 + random.below(ceiling);
}

// Far more digits than a float needs: long digit runs, long zero runs before or after the point
// with an exponent to bring the value back, midpoints with long tails, exponents of many digits.
std::string longNumber(Random& random) {
    std::uint32_t length = longLength(random);
    std::string text;
    switch (random.below(5)) {
    case 0: {
        text = digitRun(random, length);
        std::uint32_t size = static_cast<std::uint32_t>(text.size());
        // The point goes in after at most 39 digits, the number of digits in FLT_MAX, so that a
        // long run does not overflow merely by its length.
        text.insert(random.below(size < 40 ? size + 1 : 40), ".");
        return text;
    }
    case 1: {
        text = "0." + std::string(length, '0');
        text += digitRun(random, 1 + random.below(20));
        text += random.percent(50) ? "e" : "E";
        // Back into the float range, or just out of it.
        long exponent = static_cast<long>(length) - 45 + static_cast<long>(random.below(85));
        // The first digit after the zeros is worth 10^-(length + 1), so these exponents bring it
        // to between 10^-46 and 10^38. The minus sign is written apart because decimal takes an
        // unsigned value.
        return text + (exponent < 0 ? "-" + decimal(static_cast<std::uint64_t>(-exponent)) : decimal(exponent));
    }
    case 2:
        // Leading zeros add no value, however many there are, so a reader that counts them as
        // digits gets this wrong.
        text = std::string(length, '0');
        text += decimal(random.below(1000000));
        text += "e-";
        return text + decimal(random.below(50));
    case 3: {
        auto [mantissa, exponent] = someFloat(random);
        text = plain(exactly(2 * mantissa + 1, exponent - 1));
        // A whole number needs a point first: zeros put straight after it would multiply it by ten
        // each time.
        if (text.find('.') == std::string::npos) {
            text += ".";
        }
        text += std::string(length, random.percent(20) ? '9' : '0');
        // With a tail of zeros alone the text is still the exact midpoint. A final 1, or nines,
        // lifts it just above, which shows only at the far end of the tail.
        return text + (random.percent(50) ? "1" : "");
    }
    default:
        text = digitRun(random, 1 + random.below(9));
        text += pick(random, {"e", "e-", "e+", "E-"});
        // Zeros leave an exponent of two digits at most behind their padding, while nines soon
        // make one that overflows an integer.
        text += std::string(length, random.percent(70) ? '0' : '9');
        return text + digitRun(random, 1 + random.below(2));
    }
}

std::string sign(Random& random) {
    std::uint32_t roll = random.below(100);
    return roll < 20 ? "-" : roll < 25 ? "+" : "";
}

// Every draw is its own statement: the order of evaluation within one expression is the
// compiler's choice, and both builds must draw in the same order.
std::string floatToken(Random& random) {
    std::string text;
    // Kept to 4 in 1000, because one such token can run to 100000 characters and more.
    if (random.below(1000) < 4) {
        text = sign(random);
        return text + longNumber(random);
    }
    std::uint32_t kind = random.below(100);
    if (kind < 15) {
        return decimal(random.below(256));
    }
    if (kind < 25) {
        text = sign(random);
        text += std::string(random.below(3), '0');
        return text + decimal(random.below(100000));
    }
    if (kind < 37) {
        text = sign(random);
        if (!random.percent(20)) {
            text += decimal(random.below(1000));
        }
        std::string fraction = digitRun(random, random.below(7));
        // An empty fraction is replaced by 5, since without a whole part the text would otherwise
        // be a lone point.
        return text + "." + (fraction.empty() ? "5" : fraction);
    }
    if (kind < 47) {
        text = sign(random);
        std::string mantissa = digitRun(random, 1 + random.below(8));
        if (random.percent(50)) {
            // Any place will do, the two ends included, so forms such as ".5e3" and "5.e3" come up
            // as well.
            mantissa.insert(random.below(static_cast<std::uint32_t>(mantissa.size()) + 1), ".");
        }
        text += mantissa;
        text += random.percent(50) ? "e" : "E";
        text += pick(random, {"", "+", "-", "-"});
        return text + decimal(random.percent(95) ? random.below(31) : random.below(100000));
    }
    if (kind < 53) {
        text = sign(random);
        text += decimal(random.below(1000));
        // Below 1000 a sixteenth fits a float exactly, so 12.0625 is a true tie between 12.062 and
        // 12.063 when printed with three decimals.
        return text + "." + pick(random, sixteenths);
    }
    if (kind < 75) {
        text = sign(random);
        return text + binaryBoundary(random);
    }
    if (kind < 81) {
        text = random.percent(20) ? "-" : "";
        return text + pick(random, limitFloats);
    }
    if (kind < 87) {
        text = sign(random);
        std::string digits = digitRun(random, 20 + random.below(280));
        if (random.percent(90)) {
            // Mostly within float range: the point among the first 39 digits.
            std::uint32_t size = static_cast<std::uint32_t>(digits.size());
            // With more than 39 digits, nine times in ten at most 38 stand before the point, which
            // keeps the value under 1e38. Otherwise the point may land anywhere, and the value may
            // overflow.
            digits.insert(random.below(random.percent(90) && size > 39 ? 39 : size + 1), ".");
        }
        return text + digits;
    }
    if (kind < 92) {
        text = sign(random);
        // After 30 to 59 zeros the value lies near or below the least float; the exponent, when
        // there is one, may bring it back up.
        text += "0." + std::string(30 + random.below(30), '0');
        text += digitRun(random, 1 + random.below(20));
        if (random.percent(50)) {
            text += "e+" + decimal(random.below(70));
        }
        return text;
    }
    if (kind < 95) {
        text = sign(random);
        text += "1e";
        text += random.percent(70) ? "-" : "";
        text += std::string(random.below(30), '0');
        return text + digitRun(random, 1 + random.below(random.percent(80) ? 2 : 25));
    }
    if (kind < 97) {
        return pick(random, malformedNumbers);
    }
    // A second sign may meet one the inner token already has, as in "+-5". The recursion comes up
    // about 3 times in 100, so it soon ends.
    text = pick(random, {"+", "-"});
    return text + floatToken(random);
}

// The ends of the 32-bit and 64-bit ranges and the values one past them, then odd spellings of 86
// and numbers that are not whole.
const char* const limitControls[] = {
    "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296", "-4294967296",
    "9223372036854775807", "9223372036854775808", "-9223372036854775809", "18446744073709551616",
    "00086", "+0", "-0", "86.5", "86e3", "86.", ".5", "1e2", "0x56", "+-86", "- 86",
};

// Half of the files keep the plain 86, so that what follows is often tested behind an ordinary
// control.
std::string controlToken(Random& random) {
    std::string text;
    std::uint32_t kind = random.below(100);
    if (kind < 50) {
        return "86";
    }
    if (kind < 75) {
        text = sign(random);
        return text + decimal(random.below(400));
    }
    if (kind < 83) {
        return pick(random, limitControls);
    }
    if (kind < 88) {
        text = random.percent(50) ? "-" : "";
        return text + digitRun(random, 1 + random.below(30));
    }
    if (kind < 92) {
        return floatToken(random);
    }
    if (kind < 96) {
        // The literal is split after the BOM because a hexadecimal escape takes in all hexadecimal
        // digits that follow, and would swallow the 86. The empty text leaves whatever comes next
        // in the control's place.
        return pick(random, {"toggle=86", "[smoke]", "\xEF\xBB\xBF" "86", "#86", "86,", ""});
    }
    text = sign(random);
    return text + decimal(random.next() & 0xFFFFFFFFu);
}

// All of these are whitespace to isspace; the repeated ones are meant to be drawn more often.
const char* const separators[] = {" ", " ", " ", "  ", "\t", "\n", "\n", "\r\n", "\r\n", "\r", "\n\n",
                                  "\r\n\r\n", "\r\r", "\v", "\f", " \t ", "\n\r"};

const char* const strays[] = {",", ", ", "\x1a", "\xEF\xBB\xBF", "red", "#", "scale=",
                              ";", "\xFF", "\x80", "\xC3\xA9", "=", "x", "[colors]", "\x1a\r\n", "\\", "\"", "-"};

std::string separator(Random& random) {
    return random.percent(3) ? "" : pick(random, separators); // "" glues two numbers: "1-2", "1.5.5"
}

// A stray item, NUL included (a C string would cut it).
std::string stray(Random& random) {
    if (random.percent(12)) {
        return std::string(1 + random.below(3), '\0');
    }
    return pick(random, strays);
}

// A few bytes from the alphabet numbers are made of, and the characters that end them.
std::string noise(Random& random) {
    static const char alphabet[] = "0123456789+-.eE \t\r\n\x1a,x";
    std::string bytes;
    for (std::uint32_t count = 1 + random.below(64); count > 0; --count) {
        // The size less one leaves out the literal's own terminator, so that NUL comes up at its
        // separate 5 percent.
        bytes += random.percent(5) ? '\0' : alphabet[random.below(sizeof alphabet - 1)];
    }
    return bytes;
}

} // namespace

std::uint64_t Random::next() {
    // splitmix64: the same sequence from the same seed on every platform.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    // Unsigned arithmetic wraps modulo 2^64 by definition, which the mixing relies on.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Gives 0 to count - 1, and count must not be 0. One call is one draw, whatever the count.
std::uint32_t Random::below(std::uint32_t count) {
    return static_cast<std::uint32_t>(next() % count);
}

// A chance of 0 is never met and 100 always is, but a draw is spent in both cases.
bool Random::percent(std::uint32_t chance) {
    return below(100) < chance;
}

std::string makeSettingsFile(Random& random) {
    if (random.percent(2)) {
        return noise(random);
    }
    std::string file;
    if (random.percent(4)) {
        file += "\xEF\xBB\xBF";
    }
    if (random.percent(1)) {
        file += "\x1a";
    }
    if (random.percent(15)) {
        file += separator(random);
    }
    file += controlToken(random);
    // Half of the files have no strays at all, so that long runs of groups are also read
    // undisturbed.
    std::uint32_t strayChance = random.percent(50) ? 0 : 1 + random.below(8);
    std::uint32_t numbers = 4 * random.below(9);
    if (random.percent(20)) {
        numbers += random.below(4); // an incomplete last group
    }
    for (std::uint32_t i = 0; i < numbers; ++i) {
        if (random.percent(strayChance)) {
            // The stray comes before the separator, so it sticks to the end of the token before
            // it: "86" and "," give "86, 5".
            file += stray(random);
        }
        file += separator(random);
        file += floatToken(random);
    }
    file += pick(random, {"", "\n", "\n", "\r\n", "\r\n", "\n\n\n", "\r\n\r\n", " ", "\x1a", "\r\n\x1a", "\r", "\t"});
    if (random.percent(2)) {
        // Built by count, because appending the literal "\0" would add nothing.
        file += std::string(1, '\0');
    }
    return file;
}

// Ends at the first 0x1A and drops a CR that stands right before an LF. Other CRs stay, so
// "\r\r\n" becomes "\r\n", and a CR as the last byte is kept.
std::string windowsTextMode(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            text += bytes[i];
        }
    }
    return text;
}
