/*
 * Makes one temporary directory per process and points XDG_DATA_HOME at it; function statics make
 * later calls return the same path without calling setenv again.
 */
#include "tests/support/private_data_home.h"

#include <cstdlib>

#include "tests/support/test_files.h"

namespace velkora_test {

const std::filesystem::path& use_private_data_home() {
    static const temporary_directory directory("velkora-data");
    static const bool pointed = setenv("XDG_DATA_HOME", directory.path().c_str(), 1) == 0;
    (void)pointed;
    return directory.path();
}

}  // namespace velkora_test
