#pragma once
// Replacing a file whole: the new content is written and synced under a temporary name beside the
// file, then renamed over it, so that a crash or a kill leaves either the old file or the new one.
// The temporary name is "<file>.new-<process id>-<number>". Its writer holds an advisory lock
// (flock) on it from its creation until the rename or the removal: the lock, not the id, tells a
// save under way from a leftover, also between copies in different pid namespaces, whose ids say
// nothing about each other. The lock goes with the process, so a kill leaves an unlocked leftover
// that a later run removes.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

struct file_replace_options {
    // The new file's permission bits; when not given, those of the file it replaces (a new file:
    // 0666 less the umask).
    std::optional<mode_t> mode;
    // Called with the temporary file, fully written and locked, just before the rename; false
    // abandons the replace (it then gives false and removes the temporary file).
    std::function<bool(const std::filesystem::path& new_content)> before_rename;
};

// False, with the file as it was and no temporary file of its own left, when the content cannot be
// written. Whatever stands at a temporary name it would take stays untouched: it takes the next.
// On a file system without locks the save still happens, unlocked.
bool replace_file(const std::filesystem::path& file, std::string_view content,
                  const file_replace_options& options = {});

// Removes the temporary files of replaces of `file` beside it that no one holds locked (a link at
// such a name is removed itself, never followed). A locked one is a save under way and stays,
// whatever id its name carries; so does every file where locks cannot be taken. Anything else
// beside it stays.
void remove_replace_leftovers(const std::filesystem::path& file);

}  // namespace platform
