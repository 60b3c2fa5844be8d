#pragma once
// Reading and writing keys of a profile file (INI): "[section]" lines, each followed by
// "key=value" lines. Section and key names match without regard to the case of ASCII letters (a
// GBK double-byte character matches only itself); names and values are GBK bytes as they stand,
// without quoting or escaping; blanks around names and values are not part of them. A value is
// read whole, whatever its length. Lines that are not keys (comments, blank lines, anything
// else) are kept as they are.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The value of `key` in the first section named `section`; `fallback` when the file, the section
// or the key is missing (a key that is present with an empty value gives "").
std::string read_profile_string(const std::filesystem::path& file, std::string_view section,
                                std::string_view key, std::string_view fallback = {});

// Sets `key` in `section` to `value`: creates the file, the section (at the end of the file) or
// the key (after the last key line of the section) when missing, and replaces only the old value
// when the key exists. Every other byte of the file stays as it was. The file is replaced
// atomically: the new content is written and synced beside it and then renamed over it, so a
// crash leaves either the old file or the new one. Gives false, and leaves the file as it was,
// when the file cannot be written (an existing file that is not writable, a missing directory,
// an I/O error) or when a name or value cannot stand in its line (a line break; a key that holds
// "=" or begins with "["; an empty key or section).
bool write_profile_string(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view value);

// Several keys of one section, in this order, written in a single atomic replace.
using profile_entries = std::vector<std::pair<std::string, std::string>>;
bool write_profile_strings(const std::filesystem::path& file, std::string_view section,
                           const profile_entries& entries);

// Whether `value`, once written, reads back unchanged: it holds no line break and no blank at
// either end (blanks around a value are not part of it).
bool profile_value_reads_back(std::string_view value);

// Called with the path of the fully written new content just before it is renamed over the file;
// returning false abandons the write (it then gives false). Tests use it to stand for a crash at
// that moment; the program never sets it. An empty hook (the default) lets every write go on.
using profile_commit_hook = std::function<bool(const std::filesystem::path& new_content)>;
void set_profile_commit_hook(profile_commit_hook hook);

}  // namespace platform
