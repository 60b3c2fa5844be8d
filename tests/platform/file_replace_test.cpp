// Replacing a file whole, and removing what replaces cut short by a kill left beside it.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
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

TEST_F(FileReplace, EveryUnlockedLeftoverIsRemovedWhateverIdItsNameCarries) {
    const std::string ended = std::to_string(velkora_test::ended_process_id());
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    struct name_case {
        std::string name;
        bool removed;
    };
    // The id says nothing across pid namespaces: a process of that id may run, or be this one.
    const std::vector<name_case> cases = {
        {"peiz.ini.new-" + ended + "-0", true},
        {"peiz.ini.new-" + ended + "-17", true},
        {"peiz.ini.new-" + running + "-0", true},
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

// A process that does `hold`, which calls `ready` once it holds what it is to hold, and then waits
// until it is killed.
class holding_process {
  public:
    using ready_call = std::function<void()>;

    explicit holding_process(const std::function<void(const ready_call& ready)>& hold) {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("no pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            hold([fd = ready[1]] {
                const char byte = 1;
                [[maybe_unused]] const ssize_t told = ::write(fd, &byte, 1);
            });
            ::close(ready[1]);  // a hold that ends without `ready` must not keep the parent waiting
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ssize_t read = 0;
        do {
            read = ::read(ready[0], &byte, 1);
        } while (read < 0 && errno == EINTR);
        ::close(ready[0]);
        if (pid_ < 0 || read != 1) {
            kill();
            throw std::runtime_error("the holding process did not get ready");
        }
    }
    ~holding_process() { kill(); }
    holding_process(const holding_process&) = delete;
    holding_process& operator=(const holding_process&) = delete;

    // Kills it and waits until it is gone, with all it held.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

  private:
    pid_t pid_ = 0;
};

TEST_F(FileReplace, ASaveUnderWayInAnotherCopyStaysWhateverIdItsNameCarriesUntilItEnds) {
    const std::string ended = std::to_string(velkora_test::ended_process_id());
    const std::string own = std::to_string(::getpid());
    // Locks the file at `name` as a replace under way does.
    const auto lock_as_a_save = [this](const std::string& name) {
        return [path = temporary_.path() / name](const holding_process::ready_call& ready) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                ::_exit(1);
            }
            ready();
        };
    };
    // A copy in another pid namespace may carry any id: this process's, or that of no process.
    struct save_case {
        const char* what;
        std::function<void(const holding_process::ready_call&)> hold;
    };
    const std::vector<save_case> cases = {
        {"a replace stopped before its rename",
         [this](const holding_process::ready_call& ready) {
             platform::file_replace_options options;
             options.before_rename = [&ready](const fs::path&) {
                 ready();
                 for (;;) {
                     ::pause();
                 }
                 return true;
             };
             platform::replace_file(file_, "new", options);
         }},
        {"a save with this process's id", lock_as_a_save("peiz.ini.new-" + own + "-0")},
        {"a save with the id of no process", lock_as_a_save("peiz.ini.new-" + ended + "-3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velkora_test::write_whole_file(file_, "old");
        const auto names_before = names_in_directory();
        holding_process copy(c.hold);
        const auto under_way = names_in_directory();
        ASSERT_EQ(under_way.size(), names_before.size() + 1);

        platform::remove_replace_leftovers(file_);
        EXPECT_EQ(names_in_directory(), under_way) << "a save under way was taken for a leftover";

        // Killed, it holds nothing any more: what it left is a leftover.
        copy.kill();
        platform::remove_replace_leftovers(file_);
        EXPECT_EQ(names_in_directory(), names_before);
        EXPECT_EQ(velkora_test::read_whole_file(file_), "old");
    }
}

TEST_F(FileReplace, AFileAtTheTemporaryNameIsNeitherTouchedNorFollowedUntilASweepRemovesIt) {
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
    struct taken_case {
        const char* what;
        bool is_link;
    };
    for (const taken_case& c : {taken_case{"a file", false}, taken_case{"a link", true}}) {
        SCOPED_TRACE(c.what);
        velkora_test::write_whole_file(file_, "old");
        velkora_test::write_whole_file(elsewhere, "not to be touched");
        const fs::path taken = temporary_.path() / next_temporary_name();
        if (c.is_link) {
            fs::create_symlink(elsewhere, taken);
        } else {
            velkora_test::write_whole_file(taken, "another copy's");
        }

        // It may be another copy's save under way: the replace takes the next name.
        EXPECT_TRUE(platform::replace_file(file_, "new"));
        EXPECT_EQ(velkora_test::read_whole_file(file_), "new");
        EXPECT_FALSE(fs::is_symlink(file_));
        EXPECT_EQ(fs::is_symlink(taken), c.is_link);
        EXPECT_EQ(velkora_test::read_whole_file(taken),
                  c.is_link ? "not to be touched" : "another copy's");
        EXPECT_EQ(names_in_directory(),
                  (std::vector<std::string>{"elsewhere", "peiz.ini", taken.filename().string()}));

        // No one holds it: a sweep removes it, and a link itself, not what it points to.
        platform::remove_replace_leftovers(file_);
        EXPECT_EQ(names_in_directory(), (std::vector<std::string>{"elsewhere", "peiz.ini"}));
        EXPECT_EQ(velkora_test::read_whole_file(elsewhere), "not to be touched");
    }
}

}  // namespace
