/*
 * Tests of the settings file peiz.ini, which app::settings_path places in a given directory or
 * beside the executable. write_saved_settings stores five GBK values under one section. The
 * content list is joined by the divider, and when a plain join could not be read back it switches
 * to an escaped form that starts with byte 0xFF. encode_content_list and decode_content_list are
 * also exercised directly and must restore every list. read_site_settings supplies defaults that
 * the file can override, and a save that fails at the profile commit hook keeps the old file.
 */
#include "app/settings_file.h"

#include "platform/profile_file.h"
#include "web/code_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Literals are UTF-8 in source, while the file stores GBK, so every expected value passes through
// this conversion.
std::string gbk(std::string_view utf8) {
    return web::utf8_text_to_gbk(utf8);
}

// Each test gets a fresh temporary directory. TearDown clears the commit hook so that a failing
// hook cannot leak into later tests.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override { file_ = app::settings_path(directory_); }
    void TearDown() override { platform::set_profile_commit_hook(nullptr); }

    void put(const std::string& content) { velkora_test::write_whole_file(file_, content); }
    std::string content() const { return velkora_test::read_whole_file(file_); }

    velkora_test::temporary_directory temporary_{"settings-file"};
    fs::path directory_ = temporary_.path();
    fs::path file_;
};

const std::string divider = gbk("分割线");

TEST_F(SettingsFile, PathIsPeizIniInTheGivenDirectoryOrBesideTheProgram) {
    EXPECT_EQ(file_, directory_ / "peiz.ini");
    char program[4096] = {};
    // readlink does not terminate its result; the zeroed buffer and the size minus one leave room
    // for the final NUL.
    ASSERT_GT(::readlink("/proc/self/exe", program, sizeof program - 1), 0);
    EXPECT_EQ(app::settings_path(), fs::path(program).parent_path() / "peiz.ini");
}

// In the plain form every item is followed by a divider, so two items end with a divider and an
// empty list stores an empty value. The flag is written as 真 or 假.
TEST_F(SettingsFile, ANewFileHoldsTheFiveKeysInOrderInThePlainForm) {
    app::saved_settings values;
    values.bar_name = gbk("测试吧");
    values.interval = "15000";
    values.floor = "12";
    values.contents = {gbk("第一条<BR>回复"), "two"};
    ASSERT_TRUE(app::write_saved_settings(file_, values));
    EXPECT_EQ(content(), gbk("[记录]\r\n贴吧=测试吧\r\n时间=15000\r\n楼数=12\r\n"
                             "内容=第一条<BR>回复分割线two分割线\r\n是否随机内容=假\r\n"));

    values.contents.clear();
    values.random_order = true;
    ASSERT_TRUE(app::write_saved_settings(file_, values));
    EXPECT_EQ(content(), gbk("[记录]\r\n贴吧=测试吧\r\n时间=15000\r\n楼数=12\r\n"
                             "内容=\r\n是否随机内容=真\r\n"));
}

// Comments, other sections and blank lines survive. The trailing pair of dividers yields a third,
// empty item, and writing it back restores the same bytes.
TEST_F(SettingsFile, AnOrdinaryFileIsWrittenBackByteForByte) {
    const std::string original =
        gbk("; kept comment\r\n[site]\r\nforum_host=forum.test\r\n\r\n[记录]\r\n贴吧=某吧\r\n"
            "时间=20000\r\n楼数=3\r\n内容=甲分割线乙 丙分割线分割线\r\n是否随机内容=真\r\n"
            "[其他]\r\nx=1\r\n");
    put(original);
    const app::saved_settings values = app::read_saved_settings(file_);
    EXPECT_EQ(values.contents, (std::vector<std::string>{gbk("甲"), gbk("乙 丙"), ""}));
    ASSERT_TRUE(app::write_saved_settings(file_, values));
    EXPECT_EQ(content(), original);
}

// `plain` says whether the stored value avoids the escaped form. Line breaks, tabs, leading
// blanks, dividers inside items, a dangling lead byte, a leading 0xFF or a NUL force escaping.
// Percent signs alone do not.
TEST_F(SettingsFile, EveryListComesBackUnchanged) {
    const std::string item = gbk("回复内容");
    // The divider's bytes, but each of its characters split by the lead byte 0xC4 in front.
    const std::string shifted_divider = "\xC4" + divider + "\xA1";
    struct list_case {
        std::vector<std::string> items;
        bool plain;
    };
    const list_case cases[] = {
        {{}, true},
        {{"x", "y", "z"}, true},
        {{"", item, ""}, true},
        {{"100%0A", "%"}, true},
        {{shifted_divider, "x"}, true},
        {{"first line\r\nsecond line", item, "\n"}, false},
        {{gbk("前") + divider + gbk("后"), divider, divider + divider}, false},
        {{"tab\tand\rcr", "100% done\n"}, false},
        {{" leading blank", "x"}, false},
        {{"\xFF starts like the escaped form"}, false},
        {{"ends inside a character\xB7", "x"}, false},
        {{"\x81", "\x81\x0A", std::string("nul\0byte", 8)}, false},
    };
    for (const list_case& c : cases) {
        app::saved_settings values;
        values.contents = c.items;
        ASSERT_TRUE(app::write_saved_settings(file_, values));
        EXPECT_EQ(app::read_saved_settings(file_).contents, c.items)
            << testing::PrintToString(c.items);
        const std::string stored = platform::read_profile_string(file_, gbk("记录"), gbk("内容"));
        // rfind at position 0 only matches a prefix, so this checks whether the stored value
        // starts with 0xFF.
        EXPECT_EQ(stored.rfind('\xFF', 0) != 0, c.plain) << testing::PrintToString(stored);
    }
}

TEST_F(SettingsFile, RandomListsOfAwkwardBytesComeBackUnchanged) {
    // Bytes of the divider, line breaks, escapes, blanks and lead bytes, in any order.
    const std::string alphabet = divider + "\r\n% 0A\t\x80\x81\xFFx";
    // The fixed seed makes all 3000 rounds repeatable. Each round builds up to 4 items of up to 13
    // bytes each from the awkward alphabet.
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> items(random() % 5);
        for (std::string& item : items) {
            for (std::size_t length = random() % 14; length > 0; --length) {
                item += alphabet[random() % alphabet.size()];
            }
        }
        const std::string stored = app::encode_content_list(items);
        // The encoded value must first survive the profile file's own reading, and only then
        // decode back to the same items.
        ASSERT_TRUE(platform::profile_value_reads_back(stored)) << testing::PrintToString(items);
        ASSERT_EQ(app::decode_content_list(stored), items) << testing::PrintToString(stored);
    }
}

TEST_F(SettingsFile, EscapedItemsStillCountRightForAPlainReader) {
    const std::vector<std::string> items = {"a\r\nb", gbk("含分割线的"), "c"};
    const std::string stored = app::encode_content_list(items);
    // Escaping turns CRLF into %0D%0A and percent-encodes the first two bytes of the divider
    // inside the item. A reader splitting on dividers therefore still finds exactly three items.
    EXPECT_EQ(stored,
              "\xFF"
              "a%0D%0Ab" +
                  divider + gbk("含") + "%B7%D6" + divider.substr(2) + gbk("的") + divider + "c" +
                  divider);
}

// Single values are escaped too when they contain blanks at their ends, line breaks or a lone
// 0xFF.
TEST_F(SettingsFile, SingleTextsWithLineBreaksOrBlanksComeBackUnchanged) {
    app::saved_settings values;
    values.bar_name = " spaced bar ";
    values.interval = "5000\r\n";
    values.floor = "\xFF";
    ASSERT_TRUE(app::write_saved_settings(file_, values));
    const app::saved_settings read = app::read_saved_settings(file_);
    EXPECT_EQ(read.bar_name, values.bar_name);
    EXPECT_EQ(read.interval, values.interval);
    EXPECT_EQ(read.floor, values.floor);
}

TEST_F(SettingsFile, SplitsTheStoredListByTheDividers) {
    struct split_case {
        std::string value;
        std::vector<std::string> items;
    };
    // Text after the last divider is still an item, and a lone divider gives one empty item.
    // Divider bytes that straddle a character boundary do not split, and the plain form leaves %0A
    // as it is.
    const split_case cases[] = {
        {"", {}},
        {"a" + divider + divider + "b" + divider, {"a", "", "b"}},
        {"a" + divider + "tail", {"a", "tail"}},
        {divider, {""}},
        {"\xC4" + divider + "\xA1" + divider, {"\xC4" + divider + "\xA1"}},
        {"%0A" + divider, {"%0A"}},
    };
    for (const split_case& c : cases) {
        EXPECT_EQ(app::decode_content_list(c.value), c.items) << testing::PrintToString(c.value);
    }
}

// Reading a missing file returns empty values and does not create the file.
TEST_F(SettingsFile, AMissingFileGivesEmptyValuesAndInOrderPicking) {
    const app::saved_settings values = app::read_saved_settings(file_);
    EXPECT_EQ(values.bar_name, "");
    EXPECT_EQ(values.interval, "");
    EXPECT_EQ(values.floor, "");
    EXPECT_TRUE(values.contents.empty());
    EXPECT_FALSE(values.random_order);
    EXPECT_FALSE(fs::exists(file_));
}

// Only the exact value 真 ticks random picking. Blanks around the key and value are ignored, and
// any other key is ignored too.
TEST_F(SettingsFile, OnlyTrueTicksRandomPicking) {
    const std::pair<std::string, bool> cases[] = {
        {gbk("是否随机内容=真"), true},    {gbk("是否随机内容=假"), false},
        {gbk("是否随机内容=true"), false}, {gbk("是否随机内容=真真"), false},
        {gbk("是否随机内容="), false},     {gbk("其他=真"), false},
        {gbk("是否随机内容 = 真 "), true},
    };
    for (const auto& [line, random] : cases) {
        put(gbk("[记录]\r\n") + line + "\r\n");
        EXPECT_EQ(app::read_saved_settings(file_).random_order, random) << line;
    }
}

TEST_F(SettingsFile, LongValuesAreReadWhole) {
    // The lengths sit at and just around 10240 bytes and far beyond it; each must come back as one
    // whole item.
    for (const std::size_t length : {std::size_t{10239}, std::size_t{10240}, std::size_t{300000}}) {
        const std::string item(length - divider.size(), 'x');
        put(gbk("[记录]\r\n内容=") + item + divider + "\r\n");
        const app::saved_settings values = app::read_saved_settings(file_);
        ASSERT_EQ(values.contents.size(), 1u) << length;
        EXPECT_EQ(values.contents[0], item);
    }
}

TEST_F(SettingsFile, SiteValuesHaveDefaultsAndTheFileOverridesThem) {
    const app::site_settings defaults = app::read_site_settings(file_);
    EXPECT_EQ(defaults.forum_host, "tieba.baidu.com");
    EXPECT_EQ(defaults.account_host, "passport.baidu.com");
    EXPECT_EQ(defaults.image_host, "imgsrc.baidu.com");
    EXPECT_EQ(defaults.version_page, "");
    EXPECT_EQ(defaults.home_page, "");
    EXPECT_EQ(defaults.error_code_page, "");
    EXPECT_EQ(defaults.site_caption, "Velkora");
    EXPECT_EQ(defaults.brand_line, gbk("Dovrin抢楼"));
    EXPECT_EQ(defaults.contact_line, "");
    EXPECT_EQ(defaults.sign_list_key, "qm438kt");
    EXPECT_EQ(defaults.login_scheme, "https");

    // The section is spelled [Site] and the key SIGN_LIST_T, yet both are matched. The empty
    // caption overrides its default, and trailing blanks are trimmed from contact_line.
    const std::string site =
        gbk("[Site]\r\nforum_host=127.0.0.1:8080\r\nhome_url=http://home.test/\r\n"
            "site_caption=\r\ncontact_line=交流群：123  "
            "\r\nSIGN_LIST_T=ab123cd\r\nlogin_scheme=http\r\n");
    put(site);
    const app::site_settings read = app::read_site_settings(file_);
    EXPECT_EQ(read.forum_host, "127.0.0.1:8080");
    EXPECT_EQ(read.account_host, "passport.baidu.com");
    EXPECT_EQ(read.home_page, "http://home.test/");
    EXPECT_EQ(read.site_caption, "");
    EXPECT_EQ(read.contact_line, gbk("交流群：123"));
    EXPECT_EQ(read.sign_list_key, "ab123cd");
    EXPECT_EQ(read.login_scheme, "http");

    // Saving with default values leaves the site section at the start of the file untouched.
    ASSERT_TRUE(app::write_saved_settings(file_, {}));
    EXPECT_EQ(content().substr(0, site.size()), site);
    EXPECT_EQ(app::read_site_settings(file_).forum_host, "127.0.0.1:8080");
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFile) {
    const std::string original = gbk("[记录]\r\n贴吧=旧\r\n");
    put(original);
    // A commit hook that returns false makes write_saved_settings fail before the old file is
    // replaced.
    platform::set_profile_commit_hook([](const fs::path&) { return false; });
    app::saved_settings values;
    values.bar_name = "new";
    EXPECT_FALSE(app::write_saved_settings(file_, values));
    EXPECT_EQ(content(), original);
}

}  // namespace
