/*
 * Checks web::extract_all_between, web::regex_escape and web::replace_pairs. Going by the pattern
 * the plain-marker test builds, extraction searches for left(.*?)right, ignoring letter case, and
 * collects the group of each match into a vector it clears first. Table-driven cases cover pattern
 * meta-characters, line ends, empty markers and double-byte characters; further tests compare a
 * direct search with the pattern, bound the time of markers that are never closed, and cover
 * length limits, prefixes, suffixes and markers added to each piece. The replace tests cover
 * count, start position, letter case and replacement pairs applied in turn.
 */
#include "web/extract_all_between.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/time_ratio.h"
#include "web/regex_object.h"

namespace {

using texts = std::vector<std::string>;

// 乕 in GBK: its second byte is the byte of "[".
constexpr const char* bracket_trail = "\x81\x5B";

// One extraction case: the text searched, the two markers, and the pieces expected in order.
struct extract_case {
    const char* name;
    std::string subject;
    const char* left;
    const char* right;
    texts expected;
};

void PrintTo(const extract_case& c, std::ostream* out) {
    *out << c.name;
}

class ExtractAllBetween : public testing::TestWithParam<extract_case> {};

// results starts with "left over", so the test also shows that the call clears the vector before
// filling it and returns the number of pieces it found.
TEST_P(ExtractAllBetween, FindsEveryPieceInOrder) {
    const extract_case& c = GetParam();
    texts results{"left over"};
    EXPECT_EQ(web::extract_all_between(c.subject, c.left, c.right, results),
              static_cast<int>(c.expected.size()));
    EXPECT_EQ(results, c.expected);
}

// By these cases, dot, caret, dollar, bar and backslash in a marker keep their pattern meaning,
// while quantifiers, brackets and braces match themselves; a match never spans a line break, and a
// "[" that is the trail byte of a double-byte character is not matched.
const extract_case extract_cases[] = {
    {"NoMarkers", "abc", "[", "]", {}},
    {"EmptySubject", "", "[", "]", {}},
    {"Lazy", "a[x]b[y]", "[", "]", {"x", "y"}},
    {"SecondLeftMarkerInside", "a[x[y]z]", "[", "]", {"x[y"}},
    {"IgnoresLetterCase", "<B>1</b><b>2</B>", "<b>", "</B>", {"1", "2"}},
    {"SignatureIds", "sign_id=\"11\" x sign_id=\"22\"", "sign_id=\"", "\"", {"11", "22"}},
    {"Chinese", "\xC3\xFB:\xD6\xD0;\xC3\xFB:\xCE\xC4;", "\xC3\xFB:", ";", {"\xD6\xD0", "\xCE\xC4"}},
    {"DotMatchesAnyCharacter", "kx1;k.2;", "k.", ";", {"1", "2"}},
    // "a|b(.*?);": a lone "a" is a match without the group.
    {"BarSplitsThePattern", "a1;b2;", "a|b", ";", {"", "2"}},
    {"CaretAndDollarAtLines", "ab\ncd", "^", "$", {"ab", "cd"}},
    {"TrailingBackslashBreaksThePattern", "a\\(x)", "a\\", ")", {}},
    {"BracesAreLiteral", "x{1}y{2}", "{", "}", {"1", "2"}},
    {"QuantifierCharactersAreLiteral", "?*+1+*? ?*+2+*?", "?*+", "+*?", {"1", "2"}},
    {"EmptyRightMarker", "a1a2", "a", "", {"", ""}},
    {"NoMatchInsideADoubleByteCharacter", std::string(bracket_trail) + "x][y]", "[", "]", {"y"}},
    {"StopsAtLineBreaks", "[a\nb]", "[", "]", {}},
};

INSTANTIATE_TEST_SUITE_P(ExtractAllBetween, ExtractAllBetween, testing::ValuesIn(extract_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Markers that mean nothing to the pattern are searched for directly; that search gives what the
// pattern gives, at line ends, letter case, markers within markers and bytes that are no GBK.
TEST(ExtractAllBetween, PlainMarkersGiveWhatThePatternGives) {
    // Each search builds the same pattern the markers would form and compares its matches with
    // what extract_all_between returns.
    struct search {
        std::string subject;
        const char* left;
        const char* right;
    };
    const search searches[] = {
        {R"({"id":1,{"ID":22,{"id":{"id":3,x{"id":)", R"({"id":)", ","},
        {"[a\r\nb],[c\vd],[e\ff],[g\r],[h]", "[", "]"},
        {"\x81,[x\x81]y]\xFF][\x80]", "[", "]"},
        {"name\":\"a\" name\":\"\\u4e2d\" NAME\":\"", "name\":\"", "\""},
        {"aXa1aa2", "a", ""},
        {"ab1\nab2;b\n", "b", "\n"},
        {"<<1>><<2><<<3>", "<<", ">"},
        {"ba}{ab}{}{b", "}{", "}{"},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.subject);
        web::regex_object pattern;
        // Both markers go through regex_escape around a lazy group, so only the characters that
        // function leaves alone keep their pattern meaning.
        pattern.regex_create(web::regex_escape(s.left) + "(.*?)" + web::regex_escape(s.right),
                             s.subject);
        texts expected;
        // Match numbers start at 1, and submatch 1 is the lazy group between the markers.
        for (int i = 1; i <= pattern.regex_match_count(); ++i) {
            expected.push_back(pattern.regex_submatch_text(i, 1));
        }
        texts results;
        web::extract_all_between(s.subject, s.left, s.right, results);
        EXPECT_EQ(results, expected);
    }
}

// A signature list whose ids are never closed by a comma, as repeated markers and as nested JSON,
// reads about as fast as one of as many ids that are closed. The pattern's search ran every group
// on to the end of the line: 128 KB took it some 20 s, thousands of times longer.
TEST(ExtractAllBetween, MarkersWithoutTheirRightMarkerTakeLinearTime) {
    std::string repeated;
    std::string closed;
    // Each marker is 6 bytes and each closed id 8, so the loop runs 21 846 times: 21 846 * 6 = 131
    // 076 is the first size past 131 072.
    while (repeated.size() < 128 * 1024) {
        repeated += R"({"id":)";
        closed += R"({"id":1,)";
    }
    // repeated.size() / 6 is the marker count, so nested closes one brace per marker after a final
    // 0, which is still no comma.
    const std::string nested = repeated + "0" + std::string(repeated.size() / 6, '}');
    for (const std::string& answer : {repeated, nested}) {
        texts results{"left over"};
        texts closed_results;
        EXPECT_LT(velkora_test::time_ratio(
                      [&] { web::extract_all_between(answer, R"({"id":)", ",", results); },
                      [&] { web::extract_all_between(closed, R"({"id":)", ",", closed_results); }),
                  4.0);
        // No input has a comma after a marker, so nothing is extracted and the "left over" entry
        // is cleared.
        EXPECT_TRUE(results.empty());
        // One piece per 8-byte closed id: 174 768 / 8 = 21 846.
        EXPECT_EQ(closed_results.size(), closed.size() / 8);
    }
}

// max_length limits the bytes of a piece, prefix and suffix wrap it, and the two flags put the
// markers back around it.
struct piece_case {
    const char* name;
    int max_length;
    const char* prefix;
    const char* suffix;
    bool add_left;
    bool add_right;
    texts expected;
};

void PrintTo(const piece_case& c, std::ostream* out) {
    *out << c.name;
}

class ExtractedPieces : public testing::TestWithParam<piece_case> {};

// Pieces of 5 bytes, 6 bytes and 4 bytes (中文, two double-byte characters).
TEST_P(ExtractedPieces, AreLimitedAndDecorated) {
    const piece_case& c = GetParam();
    texts results;
    EXPECT_EQ(web::extract_all_between("<12345>,<123456>,<\xD6\xD0\xCE\xC4>", "<", ">", results,
                                       c.max_length, c.prefix, c.suffix, c.add_left, c.add_right),
              static_cast<int>(c.expected.size()));
    EXPECT_EQ(results, c.expected);
}

// The limit is tested against the group alone in bytes: 0 means no limit, a negative one drops
// every piece, and 5 keeps the 5- and 4-byte pieces but not the 6-byte one. By these rows, with a
// limit set and both flags on, only the left marker is added.
const piece_case piece_cases[] = {
    {"NoLimit", 0, "", "", false, false, {"12345", "123456", "\xD6\xD0\xCE\xC4"}},
    {"LimitFive", 5, "", "", false, false, {"12345", "\xD6\xD0\xCE\xC4"}},
    {"LimitFour", 4, "", "", false, false, {"\xD6\xD0\xCE\xC4"}},
    {"NegativeLimitSkipsAll", -1, "", "", false, false, {}},
    {"LimitTestsTheGroupAlone",
     5,
     "pre-",
     "-post",
     false,
     false,
     {"pre-12345-post", "pre-\xD6\xD0\xCE\xC4-post"}},
    {"BothMarkersWithoutLimit",
     0,
     "(",
     ")",
     true,
     true,
     {"<(12345)>", "<(123456)>", "<(\xD6\xD0\xCE\xC4)>"}},
    {"LimitGivesLeftMarkerOnly", 5, "", "", true, true, {"<12345", "<\xD6\xD0\xCE\xC4"}},
    {"LimitWithRightMarkerAlone", 4, "", "", false, true, {"\xD6\xD0\xCE\xC4>"}},
};

INSTANTIATE_TEST_SUITE_P(ExtractAllBetween, ExtractedPieces, testing::ValuesIn(piece_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Exactly the ten characters ? * + [ ] ( ) { } get a backslash; the rest, the empty string and a
// trail byte that looks like "[" stay as they are.
TEST(RegexEscape, EscapesQuantifiersBracketsAndBracesOnly) {
    EXPECT_EQ(web::regex_escape("?*+[](){}"), "\\?\\*\\+\\[\\]\\(\\)\\{\\}");
    EXPECT_EQ(web::regex_escape(".^$|\\"), ".^$|\\");
    EXPECT_EQ(web::regex_escape(""), "");
    // The "[" that is the second byte of a double-byte character is left alone.
    EXPECT_EQ(web::regex_escape(std::string(bracket_trail) + "["),
              std::string(bracket_trail) + "\\[");
}

// count caps the number of replacements, start is the 1-based position where replacing begins, and
// case_sensitive switches letter case matching on.
struct replace_case {
    const char* name;
    std::string text;
    int count;
    int start;
    bool case_sensitive;
    std::string expected;
};

void PrintTo(const replace_case& c, std::ostream* out) {
    *out << c.name;
}

class ReplacePairs : public testing::TestWithParam<replace_case> {};

// Every case replaces "a" with "x", so only the text and the options change.
TEST_P(ReplacePairs, ReplacesAWithX) {
    const replace_case& c = GetParam();
    EXPECT_EQ(web::replace_pairs(c.text, c.count, c.start, c.case_sensitive, "a", "x"), c.expected);
}

// A count of -1 replaces every match and 0 none; start 0 counts as 1, a start past the text
// replaces nothing, and a second byte of a double-byte character is not matched.
const replace_case replace_cases[] = {
    {"Every", "aAaA", -1, 1, false, "xxxx"},
    {"CaseSensitive", "aAaA", -1, 1, true, "xAxA"},
    {"Count", "aAaA", 2, 1, false, "xxaA"},
    {"CountZero", "aAaA", 0, 1, false, "aAaA"},
    {"Start", "aAaA", -1, 3, false, "aAxx"},
    {"StartZeroIsOne", "aA", -1, 0, false, "xx"},
    {"StartBehindTheText", "aA", -1, 9, false, "aA"},
    // 癆 is B0 61 in GBK: its second byte is no "a".
    {"NotInsideDoubleByteCharacters",
     "\xB0\x61"
     "a",
     -1, 1, false,
     "\xB0\x61"
     "x"},
};

INSTANTIATE_TEST_SUITE_P(ReplacePairs, ReplacePairs, testing::ValuesIn(replace_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each pair runs on the result of the one before: a to b, then b to c, gives "cc". Matches do not
// overlap, so "aa" in "aaa" is replaced once, and an empty search string replaces nothing.
TEST(ReplacePairs, AppliesThePairsInTurnWithoutOverlap) {
    EXPECT_EQ(web::replace_pairs("ab", -1, 1, false, "a", "b", "b", "c"), "cc");
    EXPECT_EQ(web::replace_pairs("aaa", -1, 1, false, "aa", "x"), "xa");
    EXPECT_EQ(web::replace_pairs("abc", -1, 1, false, "", "x", "b", "y"), "ayc");
}

}  // namespace
