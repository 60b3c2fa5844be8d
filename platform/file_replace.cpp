#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace platform {
namespace {

constexpr std::string_view temporary_infix = ".new-";

// Names taken by other files before a replace gives up; each try takes a new one.
constexpr int most_tries = 100;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

void sync_directory(const std::filesystem::path& directory) {
    const int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// True when `name` has the form of a temporary name of a replace of `file_name`.
bool is_temporary_name(std::string_view name, std::string_view file_name) {
    if (!name.starts_with(file_name) ||
        !name.substr(file_name.size()).starts_with(temporary_infix)) {
        return false;
    }
    name.remove_prefix(file_name.size() + temporary_infix.size());
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::size_t dash = name.find('-');
    return dash != std::string_view::npos && digits(name.substr(0, dash)) &&
           digits(name.substr(dash + 1));
}

// flock(), again when a signal cuts it short. False only when the lock cannot be had now (with
// LOCK_NB) or the file system keeps no locks.
bool lock(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// True when `path` names the very file open at `fd` (a link there is not followed).
bool names_the_file(const std::filesystem::path& path, int fd) {
    struct stat open_file {};
    struct stat named {};
    return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Creates a temporary file beside `file` under a name no other file holds, locked; -1 when none
// can be made. `temporary` gets its name.
int create_locked(const std::filesystem::path& file, mode_t mode,
                  std::filesystem::path& temporary) {
    static std::atomic<unsigned> serial{0};
    const std::string prefix =
        file.string() + std::string(temporary_infix) + std::to_string(::getpid()) + "-";
    for (int tries = 0; tries < most_tries; ++tries) {
        temporary = prefix + std::to_string(serial++);
        // O_EXCL never follows a link that stands at the name, nor touches a file there.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        // Without locks on this file system the save still happens. With them, a sweep may have
        // taken the new file for a leftover before the lock: the name then holds it no more.
        lock(fd, LOCK_EX);
        if (names_the_file(temporary, fd)) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

}  // namespace

bool replace_file(const std::filesystem::path& file, std::string_view content,
                  const file_replace_options& options) {
    std::optional<mode_t> mode = options.mode;
    struct stat old_state {};
    if (!mode && ::stat(file.c_str(), &old_state) == 0) {
        mode = old_state.st_mode & 07777;
    }
    // The rights it ends with before anything is written (open leaves out the umask's).
    std::filesystem::path temporary;
    const int fd = create_locked(file, mode.value_or(0666), temporary);
    if (fd < 0) {
        return false;
    }
    // Removed or renamed while still locked, so that no sweep takes it for a leftover meanwhile.
    bool done = (!mode || ::fchmod(fd, *mode) == 0) && write_all(fd, content) && ::fsync(fd) == 0;
    done = done && (!options.before_rename || options.before_rename(temporary)) &&
           ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!done) {
        ::unlink(temporary.c_str());
    }
    ::close(fd);
    if (done) {
        sync_directory(file.parent_path());
    }
    return done;
}

void remove_replace_leftovers(const std::filesystem::path& file) {
    const std::string file_name = file.filename().string();
    std::error_code error;
    const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        if (!is_temporary_name(it->path().filename().string(), file_name)) {
            continue;
        }
        const std::filesystem::path& path = it->path();
        // O_NONBLOCK: a FIFO at the name must not hold the sweep.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP) {
                ::unlink(path.c_str());  // a link: removed itself, what it points to untouched
            }
            continue;
        }
        // Only the file locked here: while the lock is held, no one else removes or replaces it.
        if (lock(fd, LOCK_EX | LOCK_NB) && names_the_file(path, fd)) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

}  // namespace platform
