/*
 * Keeps the files in one process-wide table that maps numbers to shared records, each with its own
 * lock. An operation looks the number up, locks only that record and acts only while it is open.
 * Closing removes the number first and then clears the open flag under the record's lock, so a
 * caller that found the record just before sees it closed. Counted values are a little-endian
 * 4-byte length followed by the bytes.
 */
#include "platform/memory_file.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// One file's state. `position` never passes the end of `bytes`: writes extend the text up to where
// they finish, and reads stop at its end.
struct memory_file {
    std::mutex mutex;
    bool open = true;
    std::string bytes;
    std::size_t position = 0;
};

class file_table {
  public:
    int create() {
        std::lock_guard lock(mutex_);
        // Numbers only grow, starting at 1, so a closed file's number is never handed out again.
        // Once the largest int is used, creation fails with 0.
        if (last_number_ == std::numeric_limits<int>::max()) {
            return 0;
        }
        files_.emplace(++last_number_, std::make_shared<memory_file>());
        return last_number_;
    }

    std::shared_ptr<memory_file> find(int number) {
        std::lock_guard lock(mutex_);
        auto it = files_.find(number);
        return it == files_.end() ? nullptr : it->second;
    }

    // Removes the entry but hands back the record, so later lookups fail while a caller already
    // holding the record can still lock it.
    std::shared_ptr<memory_file> take(int number) {
        std::lock_guard lock(mutex_);
        auto it = files_.find(number);
        if (it == files_.end()) {
            return nullptr;
        }
        auto file = std::move(it->second);
        files_.erase(it);
        return file;
    }

  private:
    std::mutex mutex_;
    int last_number_ = 0;
    std::unordered_map<int, std::shared_ptr<memory_file>> files_;
};

// Never destroyed: an abandoned worker thread may still ask for a file while the program exits.
file_table& table() {
    static auto* files = new file_table;
    return *files;
}

// Runs `operation` on the open file under its lock; false when there is no such open file.
template <typename Operation>
bool with_file(int number, Operation operation) {
    auto file = table().find(number);
    if (!file) {
        return false;
    }
    // The record is locked after the table lock is released, and the open flag is checked under
    // it, so a racing close either finishes first or waits for this operation.
    std::lock_guard lock(file->mutex);
    return file->open && operation(*file);
}

// Overwrites in place and grows the text only when the write runs past its end: with "abcdef" at
// position 5, writing "XYZ" gives "abcdeXYZ" and position 8.
void put(memory_file& file, std::string_view bytes) {
    const std::size_t end = file.position + bytes.size();
    if (end > file.bytes.size()) {
        file.bytes.resize(end);
    }
    file.bytes.replace(file.position, bytes.size(), bytes);
    file.position = end;
}

// Builds the count from the highest byte down: bytes 05 01 00 00 at `at` give 0x105, that is 261.
std::uint32_t count_at(const std::string& bytes, std::size_t at) {
    std::uint32_t count = 0;
    for (int b = 3; b >= 0; --b) {
        count = count << 8 | static_cast<unsigned char>(bytes[at + b]);
    }
    return count;
}

}  // namespace

int memory_file_create() {
    return table().create();
}

bool memory_file_close(int number) {
    auto file = table().take(number);
    if (!file) {
        return false;
    }
    std::lock_guard lock(file->mutex);
    file->open = false;
    // Swapping with an empty string gives back the buffer's memory, not just its length.
    std::string().swap(file->bytes);
    return true;
}

bool memory_file_is_open(int number) {
    return with_file(number, [](memory_file&) { return true; });
}

bool memory_file_rewind(int number) {
    return with_file(number, [](memory_file& file) {
        file.position = 0;
        return true;
    });
}

bool memory_file_write(int number, std::string_view bytes) {
    return with_file(number, [&](memory_file& file) {
        put(file, bytes);
        return true;
    });
}

bool memory_file_write_counted(int number, const std::string* values, std::size_t count) {
    // All sizes are checked before the file is touched, so a value too long for its 4-byte count
    // makes the call fail with nothing written.
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i].size() > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        total += 4 + values[i].size();
    }
    return with_file(number, [&](memory_file& file) {
        if (file.position + total > file.bytes.size()) {
            file.bytes.reserve(file.position + total);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto size = static_cast<std::uint32_t>(values[i].size());
            const char prefix[4] = {
                static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                static_cast<char>((size >> 16) & 0xFF), static_cast<char>((size >> 24) & 0xFF)};
            put(file, std::string_view(prefix, 4));
            put(file, values[i]);
        }
        return true;
    });
}

bool memory_file_read_counted(int number, std::string* values, std::size_t count) {
    return with_file(number, [&](memory_file& file) {
        // Checks the whole layout first, so that a short file changes nothing.
        std::size_t at = file.position;
        for (std::size_t i = 0; i < count; ++i) {
            if (file.bytes.size() - at < 4) {
                return false;
            }
            const std::uint32_t size = count_at(file.bytes, at);
            at += 4;
            if (file.bytes.size() - at < size) {
                return false;
            }
            at += size;
        }
        // Runs only after every count and its bytes were found in range, so no value is assigned
        // unless all of them can be.
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t size = count_at(file.bytes, file.position);
            values[i].assign(file.bytes, file.position + 4, size);
            file.position += 4 + size;
        }
        return true;
    });
}

bool memory_file_read_line(int number, std::string& line) {
    return with_file(number, [&](memory_file& file) {
        if (file.position >= file.bytes.size()) {
            return false;
        }
        std::size_t end = file.bytes.find('\n', file.position);
        const std::size_t next = end == std::string::npos ? file.bytes.size() : end + 1;
        if (end == std::string::npos) {
            end = file.bytes.size();
        } else if (end > file.position && file.bytes[end - 1] == '\r') {
            --end;
        }
        line.assign(file.bytes, file.position, end - file.position);
        file.position = next;
        return true;
    });
}

bool memory_file_at_end(int number) {
    // Starts true so that a missing or closed file reads as being at its end.
    bool at_end = true;
    with_file(number, [&](memory_file& file) {
        at_end = file.position >= file.bytes.size();
        return true;
    });
    return at_end;
}

}  // namespace platform
