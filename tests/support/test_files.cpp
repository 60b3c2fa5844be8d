/*
 * Test helpers for files and processes: a self-removing temporary directory, whole-file reads and
 * writes in binary mode, and the id of a child process that has already exited and been reaped.
 */
#include "tests/support/test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velkora_test {

temporary_directory::temporary_directory(std::string_view prefix) {
    // mkdtemp replaces the six trailing X's in place, so the pattern must sit in a writable
    // buffer.
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}

temporary_directory::~temporary_directory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_whole_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // If the file cannot be opened, the iterator starts at its end and the result is empty.
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_whole_file(const std::filesystem::path& file, std::string_view content) {
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

int ended_process_id() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    // Waiting reaps the child, so its id belongs to a process that has fully ended.
    if (child < 0 || ::waitpid(child, nullptr, 0) != child) {
        throw std::runtime_error("cannot start a process");
    }
    return child;
}

}  // namespace velkora_test
