/*
 * Checks the code page conversions in web/code_pages. Most cases are rows of a table, each holding
 * a conversion function, input bytes and expected bytes, and are run by one parameterised test;
 * UTF-16 inputs and outputs are built as little-endian bytes by le. Separate tests cover explicit
 * and unknown code pages and the zero- and space-filled buffer helpers. Two more check that a long
 * run of combining marks converts in linear time, measured against equally many characters GBK
 * lacks, and that conversions give the same answers on four threads at once.
 */
#include "web/code_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/time_ratio.h"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// UTF-16LE bytes of the units.
std::string le(std::u16string_view units) {
    // Low byte first, then high: u'中' (U+4E2D) gives 0x2D then 0x4E.
    std::string bytes;
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// One row of the table: a name for the test, the function under test, its input and the bytes it
// must return.
struct conversion_case {
    const char* name;
    std::string (*convert)(std::string_view);
    std::string input;
    std::string expected;
};

// gtest prints this name for a failing case instead of dumping the raw bytes.
void PrintTo(const conversion_case& c, std::ostream* out) {
    *out << c.name;
}

// The two routines with a code page, at their default code page.
std::string codepage_to_utf16_(std::string_view t) {
    return web::codepage_to_utf16(t);
}
std::string utf16_to_codepage_(std::string_view t) {
    return web::utf16_to_codepage(t);
}

class Conversion : public testing::TestWithParam<conversion_case> {};

TEST_P(Conversion, GivesTheExpectedBytes) {
    EXPECT_EQ(GetParam().convert(GetParam().input), GetParam().expected);
}

// Inputs with an inner zero use the s suffix, since a plain literal would end at the zero; several
// rows check that a conversion stops at a zero byte or zero unit rather than keeping it.
const conversion_case conversion_cases[] = {
    // 學習 in Big5, in GBK, and simplified to 学习.
    {"Big5ToGbk", web::big5_to_gbk, "\xBE\xC7\xB2\xDF", "\x8C\x57\xC1\x95"},
    {"Big5ToGbkSimplified", web::big5_to_gbk_simplified, "\xBE\xC7\xB2\xDF", "\xD1\xA7\xCF\xB0"},
    {"Big5ToGbkSimplifiedEmpty", web::big5_to_gbk_simplified, "", ""},
    {"Big5ToGbkKeepsAscii", web::big5_to_gbk, "a\xBE\xC7z", "a\x8C\x57z"},
    {"Big5ToGbkInvalidReplaced", web::big5_to_gbk, "\xBE\x20x", "?\x20x"},
    {"GbkToUtf8", web::gbk_to_utf8, "\xD6\xD0", "\xE4\xB8\xAD"},
    {"GbkToUtf8InvalidReplaced", web::gbk_to_utf8, "\x81\x20", "\xEF\xBF\xBD\x20"},
    {"GbkToUtf8EndsAtZero", web::gbk_to_utf8, "a\0b"s, "a"},
    {"Utf8TextToGbk", web::utf8_text_to_gbk, "\xE4\xB8\xAD", "\xD6\xD0"},
    {"Utf8TextToGbkAsciiPage", web::utf8_text_to_gbk, "<p>Hello, 1 + 1 = 2</p>\r\n",
     "<p>Hello, 1 + 1 = 2</p>\r\n"},
    {"Utf8TextToGbkMissingCharacter", web::utf8_text_to_gbk, "a\xE0\xB8\x81z", "a?z"},  // Thai ก
    {"Utf8BytesToGbkText", web::utf8_bytes_to_gbk_text, "\x61\xE4\xB8\xAD\x62", "a\xD6\xD0\x62"},
    {"Utf8BytesToGbkTextInvalidReplaced", web::utf8_bytes_to_gbk_text, "a\xFF\x62", "a?b"},
    {"Utf8BytesToGbkTextEndsAtZero", web::utf8_bytes_to_gbk_text, "a\0b"s, "a"},
    {"Utf8ToUtf16NoTerminator", web::utf8_to_utf16, "a\xE4\xB8\xAD", le(u"a中")},
    {"Utf8ToUtf16KeepsZero", web::utf8_to_utf16, "a\0b"s, le(u"a\0b"sv)},
    {"Utf8ToUtf16Empty", web::utf8_to_utf16, "", ""},
    {"Utf16ToGbk", web::utf16_to_gbk, le(u"a中"), "a\xD6\xD0"},
    {"Utf16ToGbkComposesMarks", web::utf16_to_gbk, le(u"e\u0301"), "\xA8\xA6"},  // é
    // é is joined across 29 marks of a lower class; a mark behind 30 others stays as it is.
    {"Utf16ToGbkComposesAcrossThirtyMarks", web::utf16_to_gbk,
     le(u"e" + std::u16string(29, u'\u0316') + u"\u0301"), "\xA8\xA6" + std::string(29, '?')},
    {"Utf16ToGbkLeavesMarksPastThirty", web::utf16_to_gbk,
     le(u"e" + std::u16string(30, u'\u0316') + u"\u0301"), "e" + std::string(31, '?')},
    {"Utf16ToGbkKeepsCompatibilityIdeograph", web::utf16_to_gbk, le(u"\uF92C"), "\xFD\x9C"},
    {"Utf16ToGbkOddByteIgnored", web::utf16_to_gbk, le(u"ab") + "c", "ab"},
    {"Utf16ToGbkEndsAtZeroUnit", web::utf16_to_gbk, le(u"a\0b"sv), "a"},
    {"Utf16ToGbkDefaultCharacter", web::utf16_to_gbk, le(u"\u0E01"), "?"},
    {"CodepageToUtf16EndsWithZeroUnit", codepage_to_utf16_, "a\xE4\xB8\xAD", le(u"a中\0"sv)},
    {"CodepageToUtf16Empty", codepage_to_utf16_, "", "\0\0"s},
    {"CodepageToUtf16StopsAtZero", codepage_to_utf16_, "a\0b"s, le(u"a\0"sv)},
    {"Utf16ToCodepageIsGbk", utf16_to_codepage_, le(u"中"), "\xD6\xD0"},
    {"Utf16ToCodepageStopsAtZeroUnit", utf16_to_codepage_, le(u"a\0b"sv), "a"},
    {"Utf16ToCodepageDoesNotCompose", utf16_to_codepage_, le(u"e\u0301"), "e?"},
    {"ToSimplifiedChinese", web::to_simplified_chinese, "a\x8C\x57\xC1\x95z", "a\xD1\xA7\xCF\xB0z"},
    {"ToSimplifiedChineseKeepsSimplified", web::to_simplified_chinese, "\xD6\xD0\xCE\xC4",
     "\xD6\xD0\xCE\xC4"},
    // 儸's simplified form U+3469 is not in GBK.
    {"ToSimplifiedChineseKeepsWhatGbkLacks", web::to_simplified_chinese, "\x83\xAC", "\x83\xAC"},
    {"ToSimplifiedChineseKeepsLoneLeadByte", web::to_simplified_chinese, "a\x8C", "a\x8C"},
    {"ToSimplifiedChineseKeepsInvalidPair", web::to_simplified_chinese, "\x81\x20", "\x81\x20"},
};

// Each case's name becomes its test name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CodePages, Conversion, testing::ValuesIn(conversion_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// From the expectations, code pages 936 and 0 read and write the same bytes as GBK, 950 the same
// bytes as Big5 in the 學 row, and 65001 UTF-8; codepage_to_utf16 appends a zero unit.
TEST(CodePages, ExplicitCodePages) {
    EXPECT_EQ(web::codepage_to_utf16("\xD6\xD0", 936), le(u"中\0"sv));
    EXPECT_EQ(web::codepage_to_utf16("\xBE\xC7", 950), le(u"學\0"sv));
    EXPECT_EQ(web::utf16_to_codepage(le(u"中"), 0), "\xD6\xD0");
    EXPECT_EQ(web::utf16_to_codepage(le(u"學"), 950), "\xBE\xC7");
    EXPECT_EQ(web::utf16_to_codepage(le(u"a中"), 65001), "a\xE4\xB8\xAD");
    // A lone surrogate has no UTF-8 form; it is replaced like invalid input.
    EXPECT_EQ(web::utf16_to_codepage(le(u"a\xD800"sv), 65001), "a\xEF\xBF\xBD");
}

// An unknown code page gives an empty string, not a partial result.
TEST(CodePages, UnknownCodePageGivesNothing) {
    EXPECT_EQ(web::codepage_to_utf16("abc", 1234), "");
    EXPECT_EQ(web::utf16_to_codepage(le(u"abc"), 1234), "");
}

// A zero or negative length gives an empty string for both helpers.
TEST(CodePages, BufferTexts) {
    EXPECT_EQ(web::zero_bytes(3), "\0\0\0"s);
    EXPECT_EQ(web::zero_bytes(0), "");
    EXPECT_EQ(web::zero_bytes(-2), "");
    EXPECT_EQ(web::space_text(2), "  ");
    EXPECT_EQ(web::space_text(0), "");
    EXPECT_EQ(web::space_text(-1), "");
}

// A long run of marks converts about as fast as as many other characters that GBK lacks; when
// the marks were sorted as one run, 64 000 of them took hundreds of times longer.
TEST(CodePages, Utf16ToGbkConvertsALongRunOfMarksInLinearTime) {
    // Each pass adds two units, so each string holds "a" plus 64 000 units; marks alternates
    // U+0301 with U+0316.
    std::u16string marks = u"a";
    std::u16string others = u"a";
    for (int i = 0; i < 32'000; ++i) {
        marks += u"\u0301\u0316";
        others += u"\u0E01\u0E02";
    }
    std::string gbk_marks;
    std::string gbk_others;
    // A ratio under 4 separates linear work from quadratic work without a wall-clock bound.
    EXPECT_LT(velkora_test::time_ratio([&] { gbk_marks = web::utf16_to_gbk(le(marks)); },
                                       [&] { gbk_others = web::utf16_to_gbk(le(others)); }),
              4.0);
    // The leading a joins the first U+0301 into one GBK character, leaving 64 000 - 1 = 63 999
    // units that each become '?'.
    EXPECT_EQ(gbk_marks, "\xA8\xA2" + std::string(63'999, '?'));  // á, then the rest
    EXPECT_EQ(gbk_others, "a" + std::string(64'000, '?'));
}

// Four threads each run 200 rounds of two conversions; every thread writes only its own counter,
// so the counters need no lock.
TEST(CodePages, RunOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int& failed : failures) {
        threads.emplace_back([&failed] {
            for (int i = 0; i < 200; ++i) {
                // A bool adds 0 or 1, so each counter ends as the number of wrong answers.
                failed += web::big5_to_gbk_simplified("\xBE\xC7\xB2\xDF") != "\xD1\xA7\xCF\xB0";
                failed += web::gbk_to_utf8("\xD6\xD0") != "\xE4\xB8\xAD";
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
