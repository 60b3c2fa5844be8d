/*
 * Reads and writes key=value lines grouped under [section] headers, matching section and key names
 * without regard to ASCII case. Both directions rely on locate(), which scans the text line by
 * line for the first section of that name and the span of its key's value. Reading returns that
 * value or the fallback. Writing checks every entry, reads the whole file, applies the entries to
 * the text in memory and hands the result to replace_file() with the hook from
 * set_profile_commit_hook() as its before_rename step.
 */
#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/ascii_case.h"
#include "platform/file_replace.h"

namespace platform {

namespace {

// Each write copies the hook held here at that moment into its options.
profile_commit_hook& commit_hook() {
    static profile_commit_hook hook;
    return hook;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Where a section and a key stand in the text; offsets are byte positions.
struct location {
    bool section_found = false;
    std::size_t insert_at = 0;  // just after the section's last key line (or its header line)
    bool insert_needs_line_end = false;  // that line is the last of the file and has no line end
    bool key_found = false;
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
};

location locate(std::string_view text, std::string_view section, std::string_view key) {
    location found;
    bool in_section = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        const std::string_view line = text.substr(start, end - start);
        const std::string_view content = trimmed(line);

        // A header is a trimmed line starting with '[' whose last ']' comes after that bracket.
        // Text after the ']' is ignored, so "[ Main ] x" names the section "Main".
        const std::size_t close = content.rfind(']');
        if (!content.empty() && content.front() == '[' && close != std::string_view::npos &&
            close > 0) {
            if (in_section) {
                break;  // only the first section of that name counts
            }
            in_section = equal_ignoring_ascii_case(trimmed(content.substr(1, close - 1)), section);
            if (in_section) {
                found.section_found = true;
                found.insert_at = next;
                found.insert_needs_line_end = newline == std::string_view::npos;
            }
        } else if (in_section) {
            // Only lines holding '=' count as keys. Blank and other lines inside the section
            // neither match nor move the insertion point, so new keys go right after the last key
            // line.
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos && !content.empty()) {
                found.insert_at = next;
                found.insert_needs_line_end = newline == std::string_view::npos;
                if (equal_ignoring_ascii_case(trimmed(line.substr(0, equals)), key)) {
                    // Blanks around the value are dropped, CR included, so "Name = Bob \r\n"
                    // yields "Bob" in a file with CR LF line ends.
                    std::size_t value_begin = start + equals + 1;
                    while (value_begin < end && is_blank(text[value_begin])) {
                        ++value_begin;
                    }
                    std::size_t value_end = end;
                    while (value_end > value_begin && is_blank(text[value_end - 1])) {
                        --value_end;
                    }
                    found.key_found = true;
                    found.value_begin = value_begin;
                    found.value_end = value_end;
                    return found;
                }
            }
        }
        start = next;
    }
    return found;
}

// New lines follow the file's own line ends; a file without any gets CR LF.
std::string_view line_end_of(std::string_view text) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos && (newline == 0 || text[newline - 1] != '\r')) {
        return "\n";
    }
    return "\r\n";
}

bool holds_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A key may not hold '=' or start with '[', and no part may hold a line break, since each would
// change how the line reads back. Blanks around the value pass here even though reading drops
// them.
bool storable(std::string_view section, std::string_view key, std::string_view value) {
    return !trimmed(section).empty() && !trimmed(key).empty() && !holds_line_break(section) &&
           !holds_line_break(key) && !holds_line_break(value) &&
           key.find('=') == std::string_view::npos && trimmed(key).front() != '[';
}

void set_value(std::string& text, std::string_view section, std::string_view key,
               std::string_view value) {
    const location found = locate(text, section, key);
    // Only the value's span is replaced, so the key's spelling and the blanks around '=' stay as
    // they were.
    if (found.key_found) {
        text.replace(found.value_begin, found.value_end - found.value_begin, value);
        return;
    }
    const std::string line_end(line_end_of(text));
    std::string key_line = std::string(key) + "=" + std::string(value) + line_end;
    if (found.section_found) {
        // For "[A]\r\nx=1" with no final line end, adding y=2 gives "[A]\r\nx=1\r\ny=2\r\n".
        if (found.insert_needs_line_end) {
            key_line.insert(0, line_end);
        }
        text.insert(found.insert_at, key_line);
        return;
    }
    // With no section of that name, a new header and the key line go at the end. A last line
    // lacking a line end gets one first.
    if (!text.empty() && text.back() != '\n') {
        text += line_end;
    }
    text += "[" + std::string(section) + "]" + line_end + key_line;
}

// The whole file; nullopt when it cannot be read, "" when it does not exist.
std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file reads as empty text, so reading gives the fallback and writing starts a
        // new file.
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is tried again rather than taken as a failure.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::close(fd);
            return got == 0 ? std::optional<std::string>(std::move(content)) : std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

bool profile_value_reads_back(std::string_view value) {
    // True only when read_profile_string() would return the value unchanged: it has no line break
    // and no leading or trailing blank.
    return !holds_line_break(value) && trimmed(value).size() == value.size();
}

std::string read_profile_string(const std::filesystem::path& file, std::string_view section,
                                std::string_view key, std::string_view fallback) {
    const std::optional<std::string> text = read_whole_file(file);
    if (!text) {
        return std::string(fallback);
    }
    const location found = locate(*text, section, key);
    if (!found.key_found) {
        return std::string(fallback);
    }
    return text->substr(found.value_begin, found.value_end - found.value_begin);
}

bool write_profile_string(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view value) {
    return write_profile_strings(file, section, {{std::string(key), std::string(value)}});
}

bool write_profile_strings(const std::filesystem::path& file, std::string_view section,
                           const profile_entries& entries) {
    // Every entry is checked before anything is read or written, so one bad entry leaves the file
    // untouched.
    for (const auto& [key, value] : entries) {
        if (!storable(section, key, value)) {
            return false;
        }
    }
    // A file that is there but not writable stays as it is, as with an in-place write.
    if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) {
        return false;
    }
    std::optional<std::string> text = read_whole_file(file);
    if (!text) {
        return false;
    }
    // Entries are applied in order to the same text, each locating its place anew. A key listed
    // twice keeps its last value, and new keys go in the order given.
    for (const auto& [key, value] : entries) {
        set_value(*text, section, key, value);
    }
    file_replace_options options;
    options.before_rename = commit_hook();
    return replace_file(file, *text, options);
}

void set_profile_commit_hook(profile_commit_hook hook) {
    commit_hook() = std::move(hook);
}

}  // namespace platform
