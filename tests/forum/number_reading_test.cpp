#include "forum/number_reading.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "web/code_pages.h"

namespace {

// Cases are written in UTF-8 and read as the GBK text an edit box gives.
std::string gbk(const std::string& utf8) {
    return web::utf8_text_to_gbk(utf8);
}

TEST(NumberReading, WholeNumberIsTheLeadingInteger) {
    struct reading {
        std::string text;
        std::int32_t expected;
    };
    const reading cases[] = {
        {"15000", 15000},
        {"15000.7", 15000},
        {"  42abc", 42},
        {"\t-7", -7},
        {"+5", 5},
        {"１２", 12},   // full-width digits
        {"－３", -3},   // full-width sign
        {"＋1２", 12},  // full-width and half-width mixed
        {"1", 1},
        {"", 0},
        {"abc", 0},
        {"楼12", 0},  // no leading number
        {"- 5", 0},   // a sign must be followed by the digits
        {"99999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forum::read_whole_number(gbk(c.text)), c.expected) << c.text;
    }
}

TEST(NumberReading, DecimalNumberTakesFractionAndExponent) {
    struct reading {
        std::string text;
        double expected;
    };
    const reading cases[] = {
        {"10", 10.0},    {"5000.9", 5000.9},
        {"  0.5x", 0.5}, {"1.5e3 floors", 1500.0},
        {"2E-1", 0.2},   {"1e", 1.0},  // an exponent without digits is not taken
        {".5", 0.5},     {"7.", 7.0},
        {"-2.5", -2.5},  {"１２.５", 12.5},  // full-width digits, half-width point
        {"－１", -1.0},  {"", 0.0},
        {".", 0.0},      {"abc", 0.0},
        {"inf", 0.0},                    // only digits make a number
        {"nan", 0.0},    {"0x10", 0.0},  // the leading 0 alone
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(forum::read_decimal_number(gbk(c.text)), c.expected) << c.text;
    }
}

TEST(NumberReading, SecondBytesOfOtherCharactersAreNeverDigits) {
    // 0xB0 0x31: a GBK character whose second byte is the ASCII digit 1.
    const std::string text = "\xB0\x31";
    EXPECT_EQ(forum::read_whole_number(text), 0);
    EXPECT_EQ(forum::read_decimal_number(text), 0.0);
}

}  // namespace
