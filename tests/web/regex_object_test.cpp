/*
 * Tests web::regex_object, which compiles a pattern and searches a GBK subject in regex_create,
 * then answers later queries from the matches it kept. Matches and groups are numbered from 1,
 * positions are byte offsets into the subject, and an index with no text behind it gives empty
 * text and position -2. Flags at create choose case sensitivity, whether ^ and $ work per line,
 * and whether every match or only the first is kept. A later create or regex_object_destroy
 * replaces or clears those matches, a rejected pattern leaves none, and a copy keeps its own.
 * regex_replace fills $n, $&, $`, $' and $$ from each kept match.
 */
#include "web/regex_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the texts of matches 1 to regex_match_count in order.
std::vector<std::string> all_matches(const web::regex_object& search) {
    std::vector<std::string> texts;
    for (int i = 1; i <= search.regex_match_count(); ++i) {
        texts.push_back(search.regex_match_text(i));
    }
    return texts;
}

using texts = std::vector<std::string>;

TEST(RegexObject, SubjectWithoutMatch) {
    web::regex_object search;
    // A valid pattern without a match still succeeds; only the match lists are empty.
    EXPECT_TRUE(search.regex_create("x+", "abc"));
    EXPECT_EQ(search.regex_match_count(), 0);
    EXPECT_EQ(search.regex_submatch_count(), 0);
    EXPECT_EQ(search.regex_match_text(1), "");
}

TEST(RegexObject, RejectedPatternFindsNothing) {
    web::regex_object search;
    EXPECT_FALSE(search.regex_create("a(b", "ab"));
    EXPECT_EQ(search.regex_match_count(), 0);
    EXPECT_EQ(search.regex_submatch_count(), 0);
    int position = 7;
    EXPECT_EQ(search.regex_match_text(1, &position), "");
    // An absent match sets the position to -2, overwriting what the caller had there.
    EXPECT_EQ(position, -2);
    EXPECT_EQ(search.regex_replace("x"), "");
    // The engine was made and holds its pattern all the same.
    EXPECT_EQ(search.regex_get_pattern(), "a(b");
}

TEST(RegexObject, EmptyObjectGivesEmptyResults) {
    const web::regex_object search;
    // Called on a const default-constructed object; every query afterwards still gives empty
    // results.
    search.regex_empty_method();
    EXPECT_EQ(search.regex_get_pattern(), "");
    EXPECT_EQ(search.regex_replace("x"), "");
    EXPECT_EQ(search.regex_match_count(), 0);
    EXPECT_EQ(search.regex_submatch_text(1, 1), "");
}

struct option_case {
    const char* name;
    const char* pattern;
    const char* subject;
    bool case_sensitive;
    bool multiline;
    bool global;
    texts expected;
};

// Lets googletest print a failing parameter by its name.
void PrintTo(const option_case& c, std::ostream* out) {
    *out << c.name;
}

class RegexOptions : public testing::TestWithParam<option_case> {};

TEST_P(RegexOptions, FindTheExpectedMatches) {
    const option_case& c = GetParam();
    web::regex_object search;
    ASSERT_TRUE(search.regex_create(c.pattern, c.subject, c.case_sensitive, c.multiline, c.global));
    EXPECT_EQ(all_matches(search), c.expected);
}

// In EmptyMatchesStepOn "x*" matches empty text at offsets 0, 1 and 2 of "ab", so the search moves
// past each empty match instead of repeating it; in the Chinese row the "." takes a whole
// double-byte character.
const option_case option_cases[] = {
    {"Defaults", "^b.", "Bx\nby\nab", false, true, true, {"Bx", "by"}},
    {"CaseSensitive", "b.", "Bx\nby", true, true, true, {"by"}},
    {"NotMultiline", "^b.", "ab\nbc", false, false, true, {}},
    {"NotGlobal", "b.", "b1b2b3", false, true, false, {"b1"}},
    {"Lazy", "<(.*?)>", "<a><b>", false, true, true, {"<a>", "<b>"}},
    {"DotStopsAtLineBreak", "a.*", "abc\ndef", false, true, true, {"abc"}},
    {"EmptyMatchesStepOn", "x*", "ab", false, true, true, {"", "", ""}},
    // 我学习了学会 in GBK: both matches of 学 and the character after it.
    {"Chinese",
     "\xD1\xA7.",
     "\xCE\xD2\xD1\xA7\xCF\xB0\xC1\xCB\xD1\xA7\xBB\xE1",
     false,
     true,
     true,
     {"\xD1\xA7\xCF\xB0", "\xD1\xA7\xBB\xE1"}},
};

// Each instance is named after its case's name field, which googletest requires to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RegexObject, RegexOptions, testing::ValuesIn(option_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegexObject, MatchIndexOutsideTheMatches) {
    web::regex_object search;
    ASSERT_TRUE(search.regex_create("a", "aa"));
    // Matches are numbered from 1, so index 0 is as absent as 3 and -1.
    EXPECT_EQ(search.regex_match_text(0), "");
    EXPECT_EQ(search.regex_match_text(2), "a");
    EXPECT_EQ(search.regex_match_text(3), "");
    EXPECT_EQ(search.regex_match_text(-1), "");
}

TEST(RegexObject, SubmatchesOfEachMatch) {
    web::regex_object search;
    ASSERT_TRUE(search.regex_create("(\\d+)-(\\w+)?", "12-ab 34-"));
    ASSERT_EQ(search.regex_match_count(), 2);
    EXPECT_EQ(search.regex_submatch_count(), 2);
    EXPECT_EQ(search.regex_submatch_text(1, 1), "12");
    EXPECT_EQ(search.regex_submatch_text(1, 2), "ab");
    EXPECT_EQ(search.regex_submatch_text(2, 1), "34");
    int position = 0;
    EXPECT_EQ(search.regex_submatch_text(2, 2, &position), "");  // took no part
    EXPECT_EQ(position, -2);
    // Submatch 0 is not the whole match; group numbers start at 1 as well.
    EXPECT_EQ(search.regex_submatch_text(1, 0), "");
    EXPECT_EQ(search.regex_submatch_text(1, 3), "");
    EXPECT_EQ(search.regex_submatch_text(3, 1), "");
}

struct position_case {
    const char* name;
    const char* pattern;
    const char* subject;
    int match_index;
    int submatch_index;  // 0: the whole match
    const char* text;
    int position;
};

void PrintTo(const position_case& c, std::ostream* out) {
    *out << c.name;
}

class RegexPositions : public testing::TestWithParam<position_case> {};

TEST_P(RegexPositions, AreByteOffsetsInTheSubject) {
    const position_case& c = GetParam();
    web::regex_object search;
    ASSERT_TRUE(search.regex_create(c.pattern, c.subject));
    // Starting at -1, a value no case expects, catches a call that leaves the position untouched.
    int position = -1;
    const std::string text =
        c.submatch_index == 0
            ? search.regex_match_text(c.match_index, &position)
            : search.regex_submatch_text(c.match_index, c.submatch_index, &position);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(position, c.position);
}

// Positions count bytes from 0: in AfterDoubleBytes the "a" follows two double-byte characters and
// sits at 4, and in EmptyMatchAtTheEnd "$" matches at 2, the subject's length.
const position_case position_cases[] = {
    {"AtTheStart", "a", "abc", 1, 0, "a", 0},
    {"AfterSingleBytes", "ab", "xxab", 1, 0, "ab", 2},
    // The same text one byte earlier is another match, not this one.
    {"SameTextOneByteEarlier", "a", "aa", 2, 0, "a", 1},
    {"AfterDoubleBytes", "a",
     "\xD6\xD0\xD6\xD0"
     "a",
     1, 0, "a", 4},  // 中中a
    {"ChineseMatch", "\xCE\xC4",
     "a\xD6\xD0\xCE\xC4"
     "b",
     1, 0, "\xCE\xC4", 3},  // 文 in a中文b
    {"GroupBehindItsOwnText", "a(a)", "xaa", 1, 1, "a", 2},
    {"GroupAfterChinese", "\xD6\xD0(.)", "\xD6\xD0\xCE\xC4\xD6\xD0\xB9\xFA", 2, 1, "\xB9\xFA",
     6},  // 中(.) in 中文中国
    {"AfterInvalidBytes", "a", "\x81 a", 1, 0, "a", 2},
    {"EmptyMatchAtTheEnd", "$", "ab", 1, 0, "", 2},
    {"NoSuchMatch", "a", "a", 2, 0, "", -2},
};

INSTANTIATE_TEST_SUITE_P(RegexObject, RegexPositions, testing::ValuesIn(position_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegexObject, SecondSearchReplacesTheFirst) {
    web::regex_object search;
    ASSERT_TRUE(search.regex_create("a", "aaa"));
    // The second create discards the first search: pattern, matches and group count all come from
    // the new one.
    ASSERT_TRUE(search.regex_create("(b)(c)", "xbc"));
    EXPECT_EQ(search.regex_get_pattern(), "(b)(c)");
    EXPECT_EQ(search.regex_match_count(), 1);
    EXPECT_EQ(search.regex_submatch_count(), 2);
    EXPECT_EQ(search.regex_match_text(1), "bc");
    EXPECT_EQ(search.regex_replace("-"), "x-");
}

TEST(RegexObject, CopyKeepsItsSearchWhenTheSourceChanges) {
    web::regex_object search;
    ASSERT_TRUE(search.regex_create("(\\d)", "a1b2"));
    // The copy holds its own pattern and matches, untouched by the source's new search and by its
    // destruction.
    const web::regex_object copy = search.regex_object_copy();

    ASSERT_TRUE(search.regex_create("z", "zz"));
    EXPECT_EQ(all_matches(copy), (texts{"1", "2"}));
    EXPECT_EQ(copy.regex_get_pattern(), "(\\d)");
    EXPECT_EQ(copy.regex_replace("<$1>"), "a<1>b<2>");

    search.regex_object_destroy();
    EXPECT_EQ(search.regex_match_count(), 0);
    EXPECT_EQ(search.regex_get_pattern(), "");
    EXPECT_EQ(search.regex_replace("x"), "");
    EXPECT_EQ(copy.regex_submatch_text(2, 1), "2");
}

struct replace_case {
    const char* name;
    const char* pattern;
    const char* subject;
    bool global;
    const char* replacement;
    const char* expected;
};

void PrintTo(const replace_case& c, std::ostream* out) {
    *out << c.name;
}

class RegexReplace : public testing::TestWithParam<replace_case> {};

TEST_P(RegexReplace, GivesTheExpectedText) {
    const replace_case& c = GetParam();
    web::regex_object search;
    // Every replace case ignores case and is multiline; only global varies.
    ASSERT_TRUE(search.regex_create(c.pattern, c.subject, false, true, c.global));
    EXPECT_EQ(search.regex_replace(c.replacement), c.expected);
}

// In TwoDigitsFallBackToOne there is no group 12, so "$1" is used and "2" stays literal. A "$2"
// with no second group stays as written, and "\1" is plain text.
const replace_case replace_cases[] = {
    {"Groups", "(\\w)(\\d)", "a1 b2", true, "$2$1", "1a 2b"},
    {"WholeMatch", "\\d", "a1b", true, "[$&]", "a[1]b"},
    {"BeforeAndAfter", "-", "ab-cd", true, "($`|$')", "ab(ab|cd)cd"},
    {"Dollar", "x", "axb", true, "$$", "a$b"},
    {"MissingGroupStaysLiteral", "(x)", "axb", true, "$2", "a$2b"},
    {"TwoDigitsFallBackToOne", "(x)", "axb", true, "$12", "ax2b"},
    {"BackslashIsLiteral", "x", "axb", true, "\\1", "a\\1b"},
    {"OnlyFirstUnlessGlobal", "x", "xx", false, "y", "yx"},
    {"Chinese", "\xD1\xA7(.)", "\xCE\xD2\xD1\xA7\xCF\xB0", true, "$1\xD1\xA7",
     "\xCE\xD2\xCF\xB0\xD1\xA7"},  // 我学习 to 我习学
};

INSTANTIATE_TEST_SUITE_P(RegexObject, RegexReplace, testing::ValuesIn(replace_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
