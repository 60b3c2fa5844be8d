#include "tests/support/private_data_home.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace velkora_test {
namespace {

struct temporary_directory {
    std::filesystem::path path;
    temporary_directory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velkora-data-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path = pattern;
            setenv("XDG_DATA_HOME", path.c_str(), 1);
        }
    }
    ~temporary_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::filesystem::path& use_private_data_home() {
    static temporary_directory directory;
    return directory.path;
}

}  // namespace velkora_test
