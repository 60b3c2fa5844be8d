/*
 * Tests the INI-style profile reader and writer on files in a per-test temporary directory. Reads
 * ignore ASCII case in section and key names, but compare the byte after a double-byte lead
 * exactly. They trim spaces and use only the first section of a given name. Writes replace a value
 * in place or insert the missing key or section, keeping the file's line endings and mode. They go
 * through a commit step that a hook can observe or veto, and a failed or interrupted write leaves
 * the old file.
 */
#include "platform/profile_file.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
  protected:
    void SetUp() override { file_ = directory_ / "test.ini"; }
    // Clearing the hook keeps one test's hook from reaching later tests.
    void TearDown() override { platform::set_profile_commit_hook(nullptr); }

    void put(const std::string& content) { velkora_test::write_whole_file(file_, content); }
    std::string content() const { return velkora_test::read_whole_file(file_); }
    std::size_t entries_in_directory() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(directory_), fs::directory_iterator()));
    }

    // Declared before directory_ because members initialize in order and directory_ reads
    // temporary_'s path.
    velkora_test::temporary_directory temporary_{"profile-file"};
    fs::path directory_ = temporary_.path();
    fs::path file_;
};

// GBK bytes of 记录 and 贴吧; "\x81" "A" and "\x81" "a" are two different double-byte characters.
const std::string record = "\xBC\xC7\xC2\xBC";
const std::string bar = "\xCC\xF9\xB0\xC9";

TEST_F(ProfileFile, ReadsByTheProfileRules) {
    // k sits before any section header; the record header has spaces inside and outside its
    // brackets and ends in CRLF, unlike the LF lines above it.
    put("k=before any section\n"
        "[Other]\nname=other\n"
        "  [ " +
        record +
        " ]  \r\n"
        "; a comment line\r\n"
        "Name = spaced value \t\r\n"
        "empty=\r\n"
        "not a key line\r\n"
        "\x81"
        "A=upper trail\r\n"
        "equals=a=b\r\n"
        "[" +
        record +
        "]\r\n"
        "late=second section of the same name\r\n");
    struct read_case {
        std::string section, key, expected;
    };
    // Expected values show trimming, an empty value kept distinct from the fallback, only the
    // first = splitting key from value, and lines without = being ignored.
    const read_case cases[] = {
        {record, "name", "spaced value"},
        {record, "NAME", "spaced value"},
        {"other", "NAME", "other"},
        {record, "empty", ""},
        {record,
         "\x81"
         "A",
         "upper trail"},
        {record,
         "\x81"
         "a",
         "fallback"},
        {record, "equals", "a=b"},
        {record, "late", "fallback"},
        {record, "not a key line", "fallback"},
        {"", "k", "fallback"},
        {"missing", "name", "fallback"},
        {record, "missing", "fallback"},
    };
    for (const read_case& c : cases) {
        EXPECT_EQ(platform::read_profile_string(file_, c.section, c.key, "fallback"), c.expected)
            << c.section << " / " << c.key;
    }
    EXPECT_EQ(platform::read_profile_string(directory_ / "none.ini", record, "name", "fallback"),
              "fallback");
    // Without a fallback argument, a missing file reads as the empty string.
    EXPECT_EQ(platform::read_profile_string(directory_ / "none.ini", record, "name"), "");
}

TEST_F(ProfileFile, ReadsLongValuesWhole) {
    const std::string value(100000, 'x');
    // A 100,000-byte value checks that the line comes back whole rather than truncated.
    put("[s]\r\nk=" + value + "\r\n");
    EXPECT_EQ(platform::read_profile_string(file_, "s", "k"), value);
}

TEST_F(ProfileFile, WriteReplacesOnlyTheValueAndKeepsEverythingElse) {
    const std::string before = "; header comment\n\n[first]\nkey=1\n\n[" + record + "]\n" + bar +
                               " =  old value  \n" + "# other comment\nafter=2\n[last]\nkey=3";
    put(before);
    EXPECT_TRUE(platform::write_profile_string(file_, record, bar, "new"));
    std::string expected = before;
    // Only the nine bytes of old value change; the spacing around it and every other line stay
    // byte for byte.
    expected.replace(expected.find("old value"), 9, "new");
    EXPECT_EQ(content(), expected);
    // This read also shows section and key matching ignore ASCII case.
    EXPECT_EQ(platform::read_profile_string(file_, "FIRST", "KEY"), "1");
}

TEST_F(ProfileFile, WriteCreatesWhatIsMissing) {
    struct write_case {
        std::string before, section, key, after;
    };
    // A new key goes after the section's last key line, or after its header if it has none, and
    // before blank lines. A new section goes at the end. Line endings follow the file, with CRLF
    // when there is no line ending to follow, and a missing final line break is added first.
    const write_case cases[] = {
        {"", "s", "k", "[s]\r\nk=v\r\n"},
        {"[a]\nx=1\n\n[s]\ny=2\n\n[b]\n", "S", "k", "[a]\nx=1\n\n[s]\ny=2\nk=v\n\n[b]\n"},
        {"[s]\r\n; only a comment\r\n", "s", "k", "[s]\r\nk=v\r\n; only a comment\r\n"},
        {"[s]", "s", "k", "[s]\r\nk=v\r\n"},
        {"[s]\nx=1", "s", "k", "[s]\nx=1\nk=v\n"},
        {"[a]\r\nx=1", "s", "k", "[a]\r\nx=1\r\n[s]\r\nk=v\r\n"},
        {"[a]\nx=1\n", "s", "k", "[a]\nx=1\n[s]\nk=v\n"},
    };
    for (const write_case& c : cases) {
        put(c.before);
        EXPECT_TRUE(platform::write_profile_string(file_, c.section, c.key, "v"));
        EXPECT_EQ(content(), c.after) << c.before;
    }
    fs::remove(file_);
    // A missing file is created, and an empty value still writes the key.
    EXPECT_TRUE(platform::write_profile_string(file_, "s", "k", ""));
    EXPECT_EQ(content(), "[s]\r\nk=\r\n");
    // A single entry shows no staged file was left beside it.
    EXPECT_EQ(entries_in_directory(), 1u);
}

TEST_F(ProfileFile, SeveralKeysGoInOrderInOneReplace) {
    int replaces = 0;
    // The hook counts calls and returns true, letting each commit go ahead.
    platform::set_profile_commit_hook([&](const fs::path&) { return ++replaces > 0; });
    put("[s]\r\nb=old\r\n");
    EXPECT_TRUE(platform::write_profile_strings(file_, "s", {{"a", "1"}, {"B", "2"}, {"c", "3"}}));
    EXPECT_EQ(replaces, 1);
    // b is updated in place through the case-insensitive match with B; a and c follow in the given
    // order.
    EXPECT_EQ(content(), "[s]\r\nb=2\r\na=1\r\nc=3\r\n");
}

TEST_F(ProfileFile, WriteKeepsTheFileMode) {
    // Under the usual mask, which takes the group's write from a new file.
    const mode_t mask = ::umask(022);
    // 0664 is the mode the mask would change if the replacement kept a new file's default mode.
    for (const auto mode : {fs::perms(0640), fs::perms(0664), fs::perms(0600)}) {
        SCOPED_TRACE(testing::Message() << std::oct << static_cast<int>(mode));
        put("[s]\nk=1\n");
        fs::permissions(file_, mode);
        EXPECT_TRUE(platform::write_profile_string(file_, "s", "k", "2"));
        EXPECT_EQ(fs::status(file_).permissions(), mode);
    }
    ::umask(mask);
}

TEST_F(ProfileFile, FailedWritesReturnFalseAndLeaveTheFile) {
    const std::string before = "[s]\r\nk=old\r\n";
    put(before);
    // Line breaks in a value, = or brackets in a key, an empty key or section, one bad value in a
    // batch, a missing directory and a directory as the path all fail; the later content check
    // shows none touched the file.
    EXPECT_FALSE(platform::write_profile_string(file_, "s", "k", "two\r\nlines"));
    EXPECT_FALSE(platform::write_profile_string(file_, "s", "a=b", "v"));
    EXPECT_FALSE(platform::write_profile_string(file_, "s", "[k]", "v"));
    EXPECT_FALSE(platform::write_profile_string(file_, "s", "", "v"));
    EXPECT_FALSE(platform::write_profile_string(file_, "", "k", "v"));
    EXPECT_FALSE(platform::write_profile_strings(file_, "s", {{"k", "fine"}, {"x", "bad\n"}}));
    EXPECT_FALSE(platform::write_profile_string(directory_ / "no" / "test.ini", "s", "k", "v"));
    EXPECT_FALSE(platform::write_profile_string(directory_, "s", "k", "v"));

    // A hook returning false vetoes the commit; the unchanged content and single directory entry
    // show the staged file is removed too.
    platform::set_profile_commit_hook([](const fs::path&) { return false; });
    EXPECT_FALSE(platform::write_profile_string(file_, "s", "k", "new"));
    EXPECT_EQ(content(), before);
    EXPECT_EQ(entries_in_directory(), 1u);
}

TEST_F(ProfileFile, CrashBeforeTheRenameLeavesTheOldFile) {
    const std::string before = "[s]\r\nk=old\r\n";
    put(before);
    const auto crash_at_commit = [&] {
        platform::set_profile_commit_hook([](const fs::path& new_content) {
            // The hook gets the staged content's path; exit code 3 confirms it held the new text,
            // and _Exit skips all cleanup as a crash would.
            std::_Exit(velkora_test::read_whole_file(new_content) == "[s]\r\nk=new\r\n" ? 3 : 4);
            return true;
        });
        platform::write_profile_string(file_, "s", "k", "new");
    };
    // EXPECT_EXIT runs this in a child process, so the parent then sees what a crash before the
    // rename leaves.
    EXPECT_EXIT(crash_at_commit(), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(content(), before);
    EXPECT_EQ(platform::read_profile_string(file_, "s", "k"), "old");
}

}  // namespace
