#pragma once
// Files for the tests: a temporary directory, whole files read and written as bytes, and the id of
// a process that is gone, as a leftover file names it.

#include <filesystem>
#include <string>
#include <string_view>

namespace velkora_test {

// A fresh directory under the system's temporary directory, removed with everything in it when the
// object goes away.
class temporary_directory {
  public:
    explicit temporary_directory(std::string_view prefix = "velkora");
    ~temporary_directory();
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The bytes of a file; "" when it cannot be read.
std::string read_whole_file(const std::filesystem::path& file);
// Creates or replaces a file with `content`.
void write_whole_file(const std::filesystem::path& file, std::string_view content);

// The id of a process that has ended (a child that exited at once), as in the names of temporary
// files that a killed process left.
int ended_process_id();

}  // namespace velkora_test
