/*
 * Checks the number reader used by the JSON decoder, parseDecimalNumber, against
 * fast_float::from_chars on fixed, random and very long texts, and checks parseLeadingDouble on
 * short runs. Agreement covers the end pointer, the value and its sign bit, with NaN matching NaN.
 * The decoder stops before a '+' in an exponent, so text holding '+' is compared through its
 * prefix before the '+'. parseLeadingDouble returns zero where no number begins, also for words
 * such as "nan" or "INF", and must give the same value as the decoder on the long texts.
 */
#include "json/NumberParsing.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using platform::parseDecimalNumber;
using platform::parseLeadingDouble;

namespace {
// What the decoder's one-pass reader must agree with: the general reader
// on the same text, where the exponent sign can only be '-'.
void expectAgreement(const std::string& text)
{
    // A value neither reader can produce, so the test can see whether a failed read wrote to its
    // output.
    double fast = -12345;
    const char* end = parseDecimalNumber(text.data(), text.data() + text.size(), fast);
    double general = -12345;
    auto result = fast_float::from_chars(text.data(), text.data() + text.size(), general);
    // When the general reader finds no number, the decoder must consume nothing, returning the
    // start, and must leave the output at the sentinel.
    if (result.ec != std::errc()) {
        EXPECT_EQ(end, text.data()) << text;
        EXPECT_EQ(fast, -12345) << text;
        return;
    }
    // The general reader also takes "e+5"; the decoder stops before '+'.
    std::string withoutPlus = text.substr(0, text.find('+'));
    if (withoutPlus.size() != text.size()) {
        expectAgreement(withoutPlus);
        return;
    }
    // The decoder must stop exactly where the general reader stops, for instance after "1" in
    // "1e-".
    EXPECT_EQ(end, result.ptr) << text;
    // Equality alone would accept 0 for "-0"; the sign bit tells them apart.
    EXPECT_EQ(std::signbit(fast), std::signbit(general)) << text;
    EXPECT_TRUE(fast == general || (std::isnan(fast) && std::isnan(general))) << text << " " << fast << " " << general;
}
} // namespace

TEST(NumberParsing, EdgeCases)
{
    // Lone signs and dots, doubled signs and dots, cut-off exponents, overflow, underflow, the
    // ends of the double range and inputs with more digits than a double holds.
    for (const char* text : { "0", "-0", "10", "00012", "1.5", "-0.5e-3", "1e", "1e-", "1e+5", "1.", ".5", "-.5", ".", "-", "--1",
             "1.2.3", "1e999", "-1e999", "1e-999", "4.9e-324", "2.2250738585072011e-308", "1.7976931348623157e308",
             "9007199254740993", "9007199254740992.5", "123456789012345678901234567890", "0.000000000000000000000001234",
             "0.1000000000000000055511151231257827", "-65.613616999999977", "7.0e22", "1e23", "12345678901234567890e-20" })
        expectAgreement(text);
}

TEST(NumberParsing, AgreesWithTheGeneralReaderOnRandomText)
{
    // A fixed seed, so a failing text comes up again on every run.
    std::mt19937 random(20261213);
    // The digits appear four times, so most characters are digits; there is no '+', so random
    // texts never take the prefix path.
    const char alphabet[] = "0123456789012345678901234567890123456789eE-.";
    for (int i = 0; i < 200000; ++i) {
        // Lengths from 1 to 28 characters.
        std::string text(1 + random() % 28, ' ');
        for (char& c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        expectAgreement(text);
    }
}

TEST(NumberParsing, LeadingDoubleOfARun)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        { "12.5e3", 12500.0 },
        { "--", 0.0 },
        { "1e+5", 100000.0 },
        { "-.5", -0.5 },
        { ".", 0.0 },
        { "nan", 0.0 }, // words that the general reader would take
        { "-infinity", 0.0 },
        { "INF", 0.0 },
    };
    for (auto& c : cases) {
        // strchr with 0 finds the terminator, which serves as the end of the run.
        double value = parseLeadingDouble(c.text, std::strchr(c.text, 0));
        EXPECT_EQ(value, c.value) << c.text;
        // Checks that "-.5" gives a negative value and that "--" gives plain zero, not minus zero.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
}

TEST(NumberParsing, ZerosOfAFractionAgainstALargeExponent)
{
    // "0." then zeros, then digits and an exponent that outweighs the zeros.
    struct Case {
        // How many zeros follow "0." before the digits of rest.
        size_t zeros;
        const char* rest;
        double value;
    } cases[] = {
        { 999999, "1e1000004", 1e4 },
        { 999999, "1e1000308", 1e308 },
        { 999999, "1e1000309", HUGE_VAL },
        { 99999, "25e100001", 25.0 },
        { 999999, "12345678901234567890123e1000023", 1.2345678901234567890123e23 }, // the general reader's digits
        { 200000, "1e-5", 0.0 },
        { 10, "1e99999999999999999999", HUGE_VAL }, // beyond any exact exponent
        { 10, "1e-99999999999999999999", 0.0 },
    };
    for (auto& c : cases) {
        for (bool negative : { false, true }) {
            // For 999999 zeros and "1e1000004", the 1 stands at 10^-1000000, and an exponent of
            // 1000004 lifts it to 1e4.
            std::string text = std::string(negative ? "-0." : "0.") + std::string(c.zeros, '0') + c.rest;
            double value = -12345;
            const char* end = parseDecimalNumber(text.data(), text.data() + text.size(), value);
            // The whole text is consumed, however many zeros it holds.
            EXPECT_EQ(end, text.data() + text.size()) << c.rest;
            EXPECT_EQ(value, negative ? -c.value : c.value) << c.zeros << " zeros, " << c.rest;
            // The leading-run reader must agree with the decoder on the same long text.
            EXPECT_EQ(parseLeadingDouble(text.data(), text.data() + text.size()), value) << c.rest;
        }
    }
}
