#pragma once
// What the fuzzers share: a directory for the files they read, their checks, and the cookies that
// a check can rely on.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/cookie_store.h"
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

// The cookies that still hold at `until`: a check that looks at a store twice relies only on them,
// as the others may expire in between.
inline std::vector<platform::cookie> holding_at(std::vector<platform::cookie> cookies,
                                                std::int64_t until) {
    std::erase_if(cookies, [until](const platform::cookie& c) {
        return c.expires != 0 && c.expires <= until;
    });
    return cookies;
}

// A minute from now: far enough for one run of a fuzzer's checks.
inline std::int64_t in_a_minute() {
    return static_cast<std::int64_t>(std::time(nullptr)) + 60;
}

}  // namespace velkora_fuzz
