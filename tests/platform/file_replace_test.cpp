// Replacing a file whole, and removing what replaces cut short by a kill left beside it.
#include "platform/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

class FileReplace : public ::testing::Test {
  protected:
    std::vector<std::string> names_in_directory() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temporary_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    velkora_test::temporary_directory temporary_{"file-replace"};
    fs::path file_ = temporary_.path() / "peiz.ini";
};

TEST_F(FileReplace, AKillBeforeTheRenameLeavesTheOldFileAndALeftoverThatALaterRunRemoves) {
    velkora_test::write_whole_file(file_, "old");
    const auto killed_at_the_rename = [&] {
        platform::file_replace_options options;
        options.mode = 0600;
        options.before_rename = [](const fs::path&) {
            std::raise(SIGKILL);
            return true;
        };
        platform::replace_file(file_, "new", options);
    };
    EXPECT_EXIT(killed_at_the_rename(), ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(velkora_test::read_whole_file(file_), "old");
    const std::vector<std::string> left = names_in_directory();
    ASSERT_EQ(left.size(), 2u);
    const fs::path leftover = temporary_.path() / left[1];
    EXPECT_EQ(velkora_test::read_whole_file(leftover), "new");
    struct stat info {};
    ASSERT_EQ(::stat(leftover.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "no wider open than the file it was to become";

    platform::remove_replace_leftovers(file_);
    EXPECT_EQ(names_in_directory(), std::vector<std::string>{"peiz.ini"});
}

TEST_F(FileReplace, OnlyTheLeftoversOfProcessesThatAreGoneAreRemoved) {
    const std::string ended = std::to_string(velkora_test::ended_process_id());
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    struct name_case {
        std::string name;
        bool removed;
    };
    const std::vector<name_case> cases = {
        {"peiz.ini.new-" + ended + "-0", true},
        {"peiz.ini.new-" + ended + "-17", true},
        {"peiz.ini.new-" + running + "-0", false},  // a save under way in another process
        // An earlier process with this one's id (as in a pid namespace): not written here.
        {"peiz.ini.new-" + own + "-0", true},
        {"peiz.ini", false},
        {"peiz.ini.bak", false},
        {"peiz.ini.new-" + ended, false},
        {"peiz.ini.new-" + ended + "-", false},
        {"peiz.ini.new-" + ended + "-0.txt", false},
        {"peiz.ini.new-x" + ended + "-0", false},
        {"cookies.txt.new-" + ended + "-0", false},  // another file's
        {"xpeiz.ini.new-" + ended + "-0", false},
    };
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        velkora_test::write_whole_file(temporary_.path() / c.name, "x");
        if (!c.removed) {
            kept.push_back(c.name);
        }
    }
    std::sort(kept.begin(), kept.end());
    platform::remove_replace_leftovers(file_);
    EXPECT_EQ(names_in_directory(), kept);

    // The file of a replace of this process that is under way stays.
    for (const auto& c : cases) {
        fs::remove(temporary_.path() / c.name);
    }
    platform::file_replace_options options;
    options.before_rename = [&](const fs::path& new_content) {
        platform::remove_replace_leftovers(file_);
        return fs::exists(new_content);
    };
    EXPECT_TRUE(platform::replace_file(file_, "saved", options));
    EXPECT_EQ(velkora_test::read_whole_file(file_), "saved");
}

TEST_F(FileReplace, ALeftoverAtTheTemporaryNameNeitherBlocksTheReplaceNorIsFollowed) {
    // The name the next replace of this process takes: the serial goes on from the last one's.
    const auto next_temporary_name = [&] {
        fs::path last;
        platform::file_replace_options options;
        options.before_rename = [&last](const fs::path& new_content) {
            last = new_content;
            return false;
        };
        platform::replace_file(file_, "", options);
        const std::string name = last.filename().string();
        const std::size_t dash = name.rfind('-');
        return name.substr(0, dash + 1) + std::to_string(std::stoul(name.substr(dash + 1)) + 1);
    };
    const fs::path elsewhere = temporary_.path() / "elsewhere";
    struct leftover_case {
        const char* what;
        bool is_link;
    };
    for (const leftover_case& c : {leftover_case{"a file", false}, leftover_case{"a link", true}}) {
        SCOPED_TRACE(c.what);
        velkora_test::write_whole_file(file_, "old");
        velkora_test::write_whole_file(elsewhere, "not to be touched");
        const fs::path leftover = temporary_.path() / next_temporary_name();
        if (c.is_link) {
            fs::create_symlink(elsewhere, leftover);
        } else {
            velkora_test::write_whole_file(leftover, "stale");
        }

        EXPECT_TRUE(platform::replace_file(file_, "new"));
        EXPECT_EQ(velkora_test::read_whole_file(file_), "new");
        EXPECT_EQ(velkora_test::read_whole_file(elsewhere), "not to be touched");
        EXPECT_FALSE(fs::is_symlink(file_));
        EXPECT_EQ(names_in_directory(), (std::vector<std::string>{"elsewhere", "peiz.ini"}));
    }
}

}  // namespace
