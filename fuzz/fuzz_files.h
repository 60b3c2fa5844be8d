#pragma once
// Files for the fuzzers that read what they are given from a file.

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/test_files.h"

namespace velkora_fuzz {

// A directory for the files of one run, removed at exit; on a memory file system where there is
// one, so that the syncs of every write do not slow the run down.
inline const std::filesystem::path& run_directory() {
    static const velkora_test::temporary_directory directory = [] {
        std::error_code error;
        if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", error)) {
            setenv("TMPDIR", "/dev/shm", 0);
        }
        return velkora_test::temporary_directory("velkora-fuzz");
    }();
    return directory.path();
}

// Stops the run when a property does not hold.
inline void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace velkora_fuzz
