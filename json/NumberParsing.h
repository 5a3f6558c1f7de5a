// Reading decimal number text, independently of locale.
#pragma once

#include <cstdint>
#include <fast_float/fast_float.h>

namespace platform {

// The leading decimal floating-point number of [begin, end): an optional
// '-', digits, an optional fraction after '.', an optional exponent after
// 'e' or 'E' (with an optional sign); 0.0 when the text does not begin with
// one, so also for words such as "nan" or "inf". Correctly rounded; values
// beyond the range of a double become infinity or zero.
inline double parseLeadingDouble(const char* begin, const char* end)
{
    // The general reader also takes "nan", "inf" and "infinity": only text
    // that starts with a digit, or with '.' and a digit, reaches it.
    const char* p = begin + (begin < end && *begin == '-');
    p += p < end && *p == '.';
    if (p == end || unsigned(*p - '0') >= 10)
        return 0.0;
    double value = 0;
    auto result = fast_float::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0.0;
}

// The same reading for the hot path of a decoder, in one pass over the
// text and without looking past the number: an optional '-', digits with
// an optional fraction (at least one digit in all), then an optional
// exponent whose sign may only be '-'. Returns the end of the number, or
// begin when the text does not start with one (value is then untouched).
// Assumes the default round-to-nearest mode, which this program never
// changes.
inline const char* parseDecimalNumber(const char* begin, const char* end, double& value)
{
    auto isDigit = [](char c) { return unsigned(c - '0') < 10; };
    const char* p = begin;
    bool negative = p < end && *p == '-';
    p += negative;
    const char* digits = p;
    // Digits are gathered without overflow checks; more than 19 of them
    // (counted below) take the general reader instead.
    uint64_t mantissa = 0;
    while (p < end && isDigit(*p))
        mantissa = mantissa * 10 + unsigned(*p++ - '0');
    int64_t digitCount = p - digits;
    int64_t exponent = 0;
    if (p < end && *p == '.') {
        const char* fraction = p + 1;
        const char* q = fraction;
        while (end - q >= 8 && fast_float::is_made_of_eight_digits_fast(q)) {
            mantissa = mantissa * 100000000 + fast_float::parse_eight_digits_unrolled(q);
            q += 8;
        }
        while (q < end && isDigit(*q))
            mantissa = mantissa * 10 + unsigned(*q++ - '0');
        if (q > fraction || digitCount) {
            exponent = fraction - q;
            digitCount += q - fraction;
            p = q;
        }
    }
    if (!digitCount)
        return begin;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negativeExponent = q < end && *q == '-';
        q += negativeExponent;
        if (q < end && isDigit(*q)) {
            // The written exponent is taken exactly up to 1e17. The digits
            // before it shift it by at most their count, which is far
            // smaller, so up to there the sum is exact ("0." and a million
            // zeros, then "1e1000004", is 1e4), and beyond it the value is
            // infinity or zero whatever the digits before.
            int64_t written = 0;
            for (; q < end && isDigit(*q); ++q) {
                if (written < 100000000000000000) // keeps the sum far from overflow
                    written = written * 10 + (*q - '0');
            }
            exponent += negativeExponent ? -written : written;
            p = q;
        }
    }
    if (digitCount > 19) {
        // Leading zeros do not count; beyond 19 significant digits the
        // general reader decides.
        int64_t significant = digitCount;
        for (const char* q = digits; q < p && (*q == '0' || *q == '.') && significant > 19; ++q)
            significant -= *q == '0';
        if (significant > 19) {
            fast_float::from_chars(begin, p, value);
            return p;
        }
    }
    double result;
    if (!mantissa)
        result = 0;
    else if (mantissa <= (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands are exact, so one rounding gives the right double.
        static constexpr double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
        result = double(mantissa);
        result = exponent < 0 ? result / powers[-exponent] : result * powers[exponent];
    } else {
        auto adjusted = fast_float::compute_float<fast_float::binary_format<double>>(exponent, mantissa);
        if (adjusted.power2 < 0) {
            // Too close to call from 64 bits: the general reader decides.
            fast_float::from_chars(begin, p, value);
            return p;
        }
        fast_float::to_float(false, adjusted, result);
    }
    value = negative ? -result : result;
    return p;
}

} // namespace platform
