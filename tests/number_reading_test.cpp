// The settings locale's float extraction against the library's own in the classic locale: every
// outcome of the grammar alike, long numbers correctly rounded, memory bounded whatever the length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <streambuf>

#include "settings/number_reading.h"
#include "test-support/long_numbers.h"

#if defined(__SANITIZE_ADDRESS__)
#define ALLOCATIONS_SEEN 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOCATIONS_SEEN 0
#endif
#endif
#ifndef ALLOCATIONS_SEEN
#define ALLOCATIONS_SEEN 1
#endif

namespace {

bool counting = false;
std::size_t largestBlock = 0;

} // namespace

// The sanitizer's allocator owns operator new there; elsewhere the largest block is noted.
#if ALLOCATIONS_SEEN
void* operator new(std::size_t size) {
    if (counting && size > largestBlock) {
        largestBlock = size;
    }
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#endif

namespace {

void expectSame(const FloatRead& got, const FloatRead& library) {
    EXPECT_EQ(got.bits, library.bits);
    EXPECT_EQ(got.state, library.state);
    EXPECT_EQ(got.next, library.next);
}

TEST(NumberReading, TakesWhatTheLibraryTakesAndStopsWhereItStops) {
    const char* const texts[] = {
        // plain, signed, leading zeros, no digits before or after the point
        "1", "-0", "+0.0", "00012.50", "5.", ".5", "-.5e-2", "0000", "-000.000e0",
        // no number: a lone sign or point, two signs, a letter, hex, words
        "", "+", "-", ".", "+.", "+.e", ".e1", "e5", "+-1", "0x10", "0X1p3", "inf", "-nan", "x1",
        // a missing exponent digit fails with 0; a second point or exponent ends the number
        "1e", "1E+", "1.5e-", "1e+e", "5e+-1", "1..2", "1.2.3", "1e5.5", "1e5e5", "0e", "1e 5",
        // the ends of the range, rounding at the largest float and below the least subnormal
        "3.40282347e38", "3.4028235e38", "3.40282356e38", "3.40282357e38", "-3.4028236e38", "1e39",
        "1e-38", "1.17549435e-38", "1.4e-45", "7.006492321624086e-46", "7.006492321624085e-46", "-1e-46",
        "1e-400", "-1e400", "1e99999999999999999999", "1e-99999999999999999999", "0e99999999999999999999",
        // midpoints of three decimals, whole floats, and text after the number
        "0.0625", "16777217", "16777219", "33554435", "2.5,3", "7-1", "1.5\n", "255 0 0 1",
    };
    const std::locale library = std::locale::classic();
    const std::locale settings = settingsLocale();
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        expectSame(extractFloat(text, settings), extractFloat(text, library));
    }
}

TEST(NumberReading, ReadsLongNumbersCorrectlyRounded) {
    const std::locale settings = settingsLocale();
    for (const LongNumber& number : longNumbers()) {
        SCOPED_TRACE(number.what);
        FloatRead got = extractFloat(number.text + " 1", settings);
        EXPECT_EQ(got.bits, number.bits);
        EXPECT_EQ(got.state, number.failed ? std::ios_base::failbit : std::ios_base::goodbit);
        // glibc's reading is exact at any length: the same outcome, and the same place to go on.
        expectSame(got, extractFloat(number.text + " 1", std::locale::classic()));
    }
}

// Digits made as the stream asks for them: 1, a point, then ones, then " 2".
class ManyDigits : public std::streambuf {
public:
    explicit ManyDigits(std::size_t ones) : left(ones) {}

protected:
    int_type underflow() override {
        if (!head.empty()) {
            fill(head);
            head.clear();
        } else if (left > 0) {
            std::size_t count = left < sizeof chunk ? left : sizeof chunk;
            std::memset(chunk, '1', count);
            setg(chunk, chunk, chunk + count);
            left -= count;
        } else if (!tail.empty()) {
            fill(tail);
            tail.clear();
        } else {
            return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }

private:
    void fill(const std::string& text) {
        std::memcpy(chunk, text.data(), text.size());
        setg(chunk, chunk, chunk + text.size());
    }
    std::string head = "1.";
    std::string tail = " 2";
    std::size_t left;
    char chunk[4096];
};

TEST(NumberReading, KeepsNoMoreThanAFewDigitsOfAnyNumber) {
    if (!ALLOCATIONS_SEEN) {
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    }
    ManyDigits digits(16u << 20);
    std::istream in(&digits);
    in.imbue(settingsLocale());
    float first = 0.0f, second = 0.0f;
    counting = true;
    in >> first >> second;
    counting = false;
    EXPECT_EQ(first, 1.11111111f);
    EXPECT_EQ(second, 2.0f);
    EXPECT_LT(largestBlock, 1024u) << "a number's digits were kept whole";
}

} // namespace
