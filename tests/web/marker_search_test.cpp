/*
 * Tests the GBK-aware text searches: cutting text between two markers, finding text, replacing it
 * and taking the bytes before a separator. Each search steps character by character from its
 * start, so a byte that ends a double-byte character is never a match start, and a lead byte just
 * before a marker swallows the marker's first byte. Case folding, where asked for, applies to
 * single-byte letters; a double-byte character compares byte for byte even when its second byte is
 * a letter. text_between and text_before_separator count start from 1 and treat lower values as 1,
 * while find_text takes and returns 0-based indexes.
 */
#include "web/marker_search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// GBK bytes of the characters the cases need.
const std::string jue = "\x81|";  // 亅: its second byte is "|"
const std::string lao =
    "\xB0"
    "A";  // 癆
const std::string yin =
    "\xB0"
    "a";                                             // 癮
const std::string zhong = "\xD6\xD0";                // 中
const std::string quote_word = "#\xD2\xFD\xBA\xC5";  // #引号

struct between_case {
    const char* name;
    std::string text, left, right;
    int start;
    bool case_sensitive;
    std::string expected;
};

TEST(TextBetween, CutsTheValueBetweenTheMarkers) {
    // Each expected value runs from just behind the first left marker found from start up to the
    // next right marker after it. A missing marker, an empty right marker or a start past the end
    // gives "", and an empty left marker matches at the start. In the last row the right-marker
    // search begins at "\x81", which pairs with the following "|", so that "|" is skipped and the
    // value runs to the final one.
    const between_case cases[] = {
        {"first occurrence wins", "<a>1</a><a>2</a>", "<a>", "</a>", 1, false, "1"},
        {"right marker only before the left", "x;k=v", "k=", ";", 1, false, ""},
        {"markers never overlap", "aXa", "a", "a", 1, false, "X"},
        {"case ignored", "<TITLE>Hello_world", "<title>", "_", 1, false, "Hello"},
        {"case kept when asked", "<TITLE>Hello_world", "<title>", "_", 1, true, ""},
        {"right marker case ignored", "User-Agent: x\r\nAccept", "user-agent:", "\r\n", 1, false,
         " x"},
        {"no match on a second byte", jue + "|v|", "|", "|", 1, false, "v"},
        {"double-byte letters compare exactly", lao + "x;", yin, ";", 1, false, ""},
        {"double-byte letters equal themselves", lao + "x;", lao, ";", 1, false, "x"},
        {"quote word in both markers", "id=\"42\"", "id=" + quote_word, quote_word, 1, false, "42"},
        {"empty left marker", "abc;d", "", ";", 1, false, "abc"},
        {"empty text", "", "", "", 1, false, ""},
        {"empty text with markers", "", "a", "b", 1, false, ""},
        {"empty right marker", "abc", "a", "", 1, false, ""},
        {"start skips bytes", "a=1;a=2;", "a=", ";", 4, false, "2"},
        {"start below one counts as one", "a=1;", "a=", ";", -5, false, "1"},
        {"start past the end", "a=1;", "a=", ";", 9, false, ""},
        {"left marker ends the text", "abc=", "=", "", 1, false, ""},
        {"left marker missing", "abc", "x", "c", 1, false, ""},
        {"right marker missing", "abc", "a", "x", 1, false, ""},
        {"markers side by side", "ab", "a", "b", 1, false, ""},
        {"Chinese markers", zhong + "v" + zhong, zhong, zhong, 1, false, "v"},
        // Stepping starts at the start position: from byte 2 the "|" of 亅 is a character start.
        {"stepping begins at the start", jue + "v|", "|", "|", 2, false, "v"},
        {"right marker stepping begins behind the left", "x\x81|v|", "x", "|", 1, false, "\x81|v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web::text_between(c.text, c.left, c.right, c.start, c.case_sensitive), c.expected)
            << c.name;
    }
}

TEST(TextBetween, DefaultsSearchFromTheStartIgnoringCase) {
    // With markers alone the search starts at the first byte and ignores case, which is why
    // "<title>" finds "<TITLE>".
    EXPECT_EQ(web::text_between("<TITLE>t_", "<title>", "_"), "t");
}

// The search examines 64 places at a time; these place markers across every offset of a word
// and behind long runs of double-byte characters, where the character starts must still be right.
TEST(FindText, FindsTheFirstCharacterStartAtEveryOffset) {
    for (std::size_t prefix = 0; prefix < 150; ++prefix) {
        const std::string ascii = std::string(prefix, 'x') + "needle" + std::string(9, 'y');
        EXPECT_EQ(web::find_text(ascii, "NEEDLE", 0, true), prefix) << prefix;
        EXPECT_EQ(web::find_text(ascii, "NEEDLE", 0, false), std::string::npos) << prefix;

        // A run of lead bytes whose pairs end just before the needle's "|".
        std::string run;
        for (std::size_t i = 0; i < prefix; ++i) {
            run += zhong;
        }
        // run holds 2*prefix bytes of whole characters, so the first "|" is a character start at
        // index 2*prefix; with prefix 3 it sits at 6.
        EXPECT_EQ(web::find_text(run + "|" + run + "|", "|"), 2 * prefix) << prefix;
        // The same run with one more lead byte swallows the first "|".
        EXPECT_EQ(web::find_text(run + "\x81|" + run + "|", "|"), 4 * prefix + 2) << prefix;
        // Starting at index 1 shifts the pairing by one byte: the run's last byte pairs with
        // "\x81", so the first "|" becomes a character start at 2*prefix + 1.
        EXPECT_EQ(web::find_text(run + "\x81|" + run + "|", "|", 1), 2 * prefix + 1) << prefix;
    }
}

TEST(FindText, EmptySoughtTextNeedsAByteLeft) {
    // An empty sought text matches at the start index only while a byte remains there, so the end
    // of "ab" and an empty text give npos.
    EXPECT_EQ(web::find_text("ab", "", 1), 1u);
    EXPECT_EQ(web::find_text("ab", "", 2), std::string::npos);
    EXPECT_EQ(web::find_text("", ""), std::string::npos);
}

TEST(ReplaceText, ReplacesLeftToRightWithoutOverlapOrSecondBytes) {
    // After a replacement the search resumes behind the replaced bytes, so "aaa" yields "ba" and
    // no overlapping match; the "|" inside the first character is a second byte and stays; an
    // empty sought text leaves the text unchanged.
    EXPECT_EQ(web::replace_text("aaa", "aa", "b"), "ba");
    EXPECT_EQ(web::replace_text(jue + "|", "|", "/"), jue + "/");
    EXPECT_EQ(web::replace_text("abc", "", "x"), "abc");
    EXPECT_EQ(web::replace_text("", "a", "x"), "");
}

struct before_case {
    const char* name;
    std::string text, separator;
    int start;
    bool ignore_case;
    std::string expected;
};

TEST(TextBeforeSeparator, TakesTheBytesBeforeTheFirstSeparator) {
    // The result runs from the first byte, not from start: in "a;b;c" start 3 begins the search at
    // "b", the next ";" is byte 4, and "a;b" comes back, while start 2 lands on the first ";" and
    // gives "a".
    const before_case cases[] = {
        {"cookie pair", "a=1; path=/", ";", 1, false, "a=1"},
        {"separator missing", "a=1", ";", 1, false, ""},
        {"empty text", "", ";", 1, false, ""},
        {"empty separator", "a=1", "", 1, false, ""},
        {"counted from the first byte", "a;b;c", ";", 3, false, "a;b"},
        {"start on the separator", "a;b;c", ";", 2, false, "a"},
        {"start below one counts as one", "a;b", ";", 0, false, "a"},
        {"start past the end", "a;b", ";", 4, false, ""},
        {"case kept by default", "aXb", "x", 1, false, ""},
        {"case ignored when asked", "aXb", "x", 1, true, "a"},
        {"no match on a second byte", jue + ";", "|", 1, false, ""},
        {"double-byte separator", "k" + zhong + "v", zhong, 1, false, "k"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web::text_before_separator(c.text, c.separator, c.start, c.ignore_case),
                  c.expected)
            << c.name;
    }
}

}  // namespace
