/*
 * Checks web::json_unescape against a table of inputs. JSON backslash escapes and %XX and %uXXXX
 * escapes come out as GBK bytes, and double-byte GBK text passes through unchanged. A right single
 * quote becomes an apostrophe and "{$}" becomes CR LF. Some inputs empty the whole result instead:
 * a lone LF, a CR that is neither first nor followed by LF, or an odd run of trailing backslashes;
 * a zero unit cuts the text short. A second test shows that percent escapes are read one byte per
 * code unit and never joined as UTF-8.
 */
#include "web/json_unescape.h"

#include <gtest/gtest.h>

#include <string>

#include "web/code_pages.h"

namespace {

const std::string zhong_wen = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
const std::string right_quote = "\xA1\xAF";        // ’ in GBK

struct unescape_case {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(JsonUnescape, DecodesTheEscapesOfAJsonString) {
    const unescape_case cases[] = {
        {"empty", "", ""},
        {"plain", "abc", "abc"},
        {"Chinese escapes", "\\u4e2d\\u6587", zhong_wen},
        {"upper-case digits", "\\u4E2D\\u6587", zhong_wen},
        {"Chinese left as it is", zhong_wen, zhong_wen},
        {"escaped backslash before u0041", "\\\\u0041", "A"},
        {"quote, backslash, slash", "\\\"\\\\\\/", "\"\\/"},
        {"control escapes", "\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
        {"raw CR LF", "a\r\nb", "a\r\nb"},
        {"apostrophe", "it's", "it's"},
        {"right single quote", "it" + right_quote + "s", "it's"},
        {"placeholder", "a{$}b", "a\r\nb"},
        {"percent at the end", "100%", "100%"},
        {"percent without digits", "%zz%4", "%zz%4"},
        {"percent escape", "%41", "A"},
        {"percent u escape", "%u4e2d", "\xD6\xD0"},
        {"lone LF", "a\nb", ""},
        {"lone CR inside", "a\rb", ""},
        {"lone CR at the end", "ab\r", ""},
        {"lone CR at the start", "\rab", "ab"},
        {"CR LF at the start", "\r\nab", "\r\nab"},
        {"one trailing backslash", "ab\\", ""},
        {"two trailing backslashes", "ab\\\\", "ab\\"},
        {"three trailing backslashes", "ab\\\\\\", ""},
        {"backslash as a second byte", "\x95\\u4e2d", "\x95\\u4e2d"},  // 昞 then u4e2d
        {"capital U is no escape", "\\U0041", "U0041"},
        {"other escapes give the character", "\\x\\v\\1", "xv1"},
        {"zero unit ends the text", "a\\u0000b", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web::json_unescape(c.text), c.expected) << c.name;
    }
}

TEST(JsonUnescape, PercentEscapesOfUtf8BytesStaySeparateCharacters) {
    // U+00E4 U+00B8 U+00AD, as far as GBK holds them, not the one character 中.
    const std::string units("\xE4\x00\xB8\x00\xAD\x00", 6);
    const std::string decoded = web::json_unescape("%E4%B8%AD");
    EXPECT_EQ(decoded, web::utf16_to_gbk(units));
    EXPECT_NE(decoded, "\xD6\xD0");
}

}  // namespace
