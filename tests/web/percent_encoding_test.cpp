/*
 * Tests the percent encoders and the UTF-8 decoder. url_encode_gbk turns each byte into %XX with
 * upper-case digits, and url_encode_utf8 does the same after converting the GBK text to UTF-8.
 * With keep_plain true, both leave letters and the bytes 0x2C to 0x39 as they are; it defaults to
 * false. url_decode_utf8 undoes well-formed escapes and returns GBK. The encoders run the platform
 * event pump once per encoded byte, and a fixture installs and clears a counting pump around each
 * such test.
 */
#include "web/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hooks.h"

namespace {

const std::string zhong = "\xD6\xD0";  // 中 in GBK

struct encode_case {
    const char* name;
    std::string text;
    bool keep_plain;
    std::string gbk;
    std::string utf8;
};

TEST(UrlEncode, EscapesEveryByteUnlessPlainBytesAreKept) {
    const encode_case cases[] = {
        {"Chinese", "\xB1\xE0\xB3\xCC", false, "%B1%E0%B3%CC", "%E7%BC%96%E7%A8%8B"},  // 编程
        {"letters escaped too", "a b", false, "%61%20%62", "%61%20%62"},
        {"plain letters kept", "a b", true, "a%20b", "a%20b"},
        {"plain set bounds", "a,b-c./_~", true, "a,b-c./%5F%7E", "a,b-c./%5F%7E"},
        {"three UTF-8 bytes", zhong, false, "%D6%D0", "%E4%B8%AD"},
        {"two digits below 0x10", "\r\n", false, "%0D%0A", "%0D%0A"},
        {"empty", "", true, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web::url_encode_gbk(c.text, c.keep_plain), c.gbk) << c.name;
        EXPECT_EQ(web::url_encode_utf8(c.text, c.keep_plain), c.utf8) << c.name;
    }
    EXPECT_EQ(web::url_encode_gbk("a"), "%61");
    EXPECT_EQ(web::url_encode_utf8("a"), "%61");
}

TEST(UrlEncode, KeepsExactlyThePlainSet) {
    for (int byte = 1; byte < 0x80; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        // 0x2C to 0x39 are , - . / and the ten digits; every other non-letter below 0x80 becomes a
        // three-byte escape.
        const bool plain = (byte >= 0x2C && byte <= 0x39) || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z');
        EXPECT_EQ(web::url_encode_gbk(text, true).size(), plain ? 1u : 3u) << byte;
    }
    EXPECT_EQ(web::url_encode_gbk("+&=%:@[`{", true), "%2B%26%3D%25%3A%40%5B%60%7B");
}

// Counts the event pumps of the calls it watches and removes its pump afterwards.
class PumpCounting : public testing::Test {
  protected:
    void SetUp() override {
        platform::set_event_pump([this] { ++pumped; });
    }
    void TearDown() override { platform::set_event_pump(nullptr); }
    int pumped = 0;
};

TEST_F(PumpCounting, EncodersPumpEventsAfterEveryByte) {
    web::url_encode_gbk("\xB1\xE0\xB3\xCC");
    EXPECT_EQ(pumped, 4);
    web::url_encode_gbk("ab", true);
    EXPECT_EQ(pumped, 6);
    // The count follows the bytes encoded after conversion: zhong becomes three UTF-8 bytes and
    // pumps three times, while the empty text and the decoder add none.
    web::url_encode_utf8(zhong);  // three UTF-8 bytes
    EXPECT_EQ(pumped, 9);
    web::url_encode_utf8("");
    web::url_decode_utf8("%E4%B8%AD");
    EXPECT_EQ(pumped, 9);
}

TEST_F(PumpCounting, AnEventHandlerMayEncodeWhileAnEncoderRuns) {
    std::string inner;
    platform::set_event_pump([&] {
        // Only the first pump encodes; the nested call's own pump raises the count to 2, so it
        // does not recurse again, and the outer result must still come out whole.
        if (++pumped == 1) {
            inner = web::url_encode_gbk("x");
        }
    });
    EXPECT_EQ(web::url_encode_gbk("ab"), "%61%62");
    EXPECT_EQ(inner, "%78");
}

TEST(UrlDecodeUtf8, UndoesEscapesAndGivesGbk) {
    // In "%%41" the first "%" is followed by "%4", not two hexadecimal digits, so it stays and
    // "%41" becomes "A"; an escaped zero byte is dropped, and "+" is no escape.
    const std::pair<std::string, std::string> cases[] = {
        {"%E4%B8%AD%e4%b8%ad", zhong + zhong},
        {"a+b", "a+b"},
        {"%41%00%42", "AB"},
        {"\xE4\xB8\xAD", zhong},  // unescaped UTF-8 comes out in GBK just the same
        {"", ""},
        // A "%" without two hexadecimal digits behind it stays.
        {"width:100%;", "width:100%;"},
        {"%4", "%4"},
        {"%", "%"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(web::url_decode_utf8(text), expected) << text;
    }
}

}  // namespace
