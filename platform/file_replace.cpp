#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view temporary_infix = ".new-";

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

// The process that wrote a temporary file named `name` for `file_name`; nothing for another name.
std::optional<pid_t> writer_of(std::string_view name, std::string_view file_name) {
    if (!name.starts_with(file_name) ||
        !name.substr(file_name.size()).starts_with(temporary_infix)) {
        return std::nullopt;
    }
    name.remove_prefix(file_name.size() + temporary_infix.size());
    pid_t pid = 0;
    unsigned serial = 0;
    const char* const end = name.data() + name.size();
    const auto [dash, pid_error] = std::from_chars(name.data(), end, pid);
    if (pid_error != std::errc() || pid <= 0 || dash == end || *dash != '-') {
        return std::nullopt;
    }
    const auto [tail, serial_error] = std::from_chars(dash + 1, end, serial);
    if (serial_error != std::errc() || tail != end) {
        return std::nullopt;
    }
    return pid;
}

// The names of the temporary files this process is writing now (the serial makes each name unique
// in the process, whatever its folder). Any other name with this process's id is a leftover of an
// earlier process that had the same id: in a pid namespace every run gets the same.
struct own_temporaries {
    std::mutex mutex;
    std::set<std::string> writing;
};

// Never destroyed: a save on another thread may still run while the program exits.
own_temporaries& own() {
    static auto* temporaries = new own_temporaries;
    return *temporaries;
}

// Marks a temporary name as this process's own while it exists.
class claimed_name {
  public:
    explicit claimed_name(std::string name) : name_(std::move(name)) {
        std::lock_guard lock(own().mutex);
        own().writing.insert(name_);
    }
    ~claimed_name() {
        std::lock_guard lock(own().mutex);
        own().writing.erase(name_);
    }
    claimed_name(const claimed_name&) = delete;
    claimed_name& operator=(const claimed_name&) = delete;

  private:
    std::string name_;
};

}  // namespace

bool replace_file(const std::filesystem::path& file, std::string_view content,
                  const file_replace_options& options) {
    static std::atomic<unsigned> serial{0};
    std::optional<mode_t> mode = options.mode;
    struct stat old_state {};
    if (!mode && ::stat(file.c_str(), &old_state) == 0) {
        mode = old_state.st_mode & 07777;
    }
    std::filesystem::path temporary = file;
    temporary +=
        std::string(temporary_infix) + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const claimed_name claim(temporary.filename().string());

    // The rights it ends with before anything is written (open leaves out the umask's). O_EXCL
    // never follows a link that stands at the name.
    const auto open_new = [&] {
        return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      mode.value_or(0666));
    };
    int fd = open_new();
    if (fd < 0 && errno == EEXIST) {
        // Not this process's: an earlier one with the same id left it. unlink() removes a link
        // itself, never what it points to.
        ::unlink(temporary.c_str());
        fd = open_new();
    }
    if (fd < 0) {
        return false;
    }
    bool written = !mode || ::fchmod(fd, *mode) == 0;
    written = written && write_all(fd, content) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || (options.before_rename && !options.before_rename(temporary)) ||
        ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_directory(file.parent_path());
    return true;
}

void remove_replace_leftovers(const std::filesystem::path& file) {
    const std::string file_name = file.filename().string();
    std::error_code error;
    const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
    const pid_t self = ::getpid();
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::optional<pid_t> writer = writer_of(name, file_name);
        if (!writer) {
            continue;
        }
        // Held while deciding and removing, so that a replace of this process claims its name
        // either before (and keeps its file) or after (and finds the name free).
        std::lock_guard lock(own().mutex);
        // Another process that is gone: kill() finds none. One that may not be signalled runs.
        const bool leftover = *writer == self ? !own().writing.contains(name)
                                              : ::kill(*writer, 0) != 0 && errno == ESRCH;
        if (leftover) {
            ::unlink(it->path().c_str());
        }
    }
}

}  // namespace platform
