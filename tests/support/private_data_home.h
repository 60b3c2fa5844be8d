#pragma once
// Points XDG_DATA_HOME at a fresh temporary directory (removed at exit), so that what the program
// keeps in the user's data directory (the cookie file) stays out of the real home. Call it before
// anything opens the shared cookie store, e.g. from a namespace-scope initialiser.

#include <filesystem>

namespace velkora_test {

const std::filesystem::path& use_private_data_home();

}  // namespace velkora_test
