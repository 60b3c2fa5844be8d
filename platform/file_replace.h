#pragma once
// Replacing a file whole: the new content is written and synced under a temporary name beside the
// file, then renamed over it, so that a crash or a kill leaves either the old file or the new one.
// The temporary name ("<file>.new-<process id>-<number>") tells which process wrote it: a kill
// before the rename leaves it behind, and a later run removes it once that process is gone. A
// later run with the same process id (as in a pid namespace) knows it as one it did not write.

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
    // Called with the temporary file, fully written, just before the rename; false abandons the
    // replace (it then gives false and removes the temporary file).
    std::function<bool(const std::filesystem::path& new_content)> before_rename;
};

// False, with the file as it was and no temporary file left, when the content cannot be written.
// A leftover that holds the temporary name is removed first.
bool replace_file(const std::filesystem::path& file, std::string_view content,
                  const file_replace_options& options = {});

// Removes the temporary files that replaces of `file` left beside it in processes that no longer
// run, and those with this process's id that it is not writing now. Anything else beside it
// stays, also the temporary files of another process still running.
void remove_replace_leftovers(const std::filesystem::path& file);

}  // namespace platform
