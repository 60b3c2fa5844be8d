#pragma once
// The program's life: the platform's start, the module state, the main window, the message loop
// and the exit routine.

#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

class QApplication;

namespace app {

struct program_options {
    std::filesystem::path settings_directory;  // --settings-dir DIR; empty: beside the program
    std::filesystem::path screenshot;  // --screenshot FILE: save the shown window there and quit
};

// Reads the options; nothing, with `error` set, when they cannot be read.
std::optional<program_options> parse_program_options(const QStringList& arguments,
                                                     std::string& error);

// Runs the program on the UI thread until its last window has closed; returns 0.
int program_entry(QApplication& application, const program_options& options);

// Ends the program at once with `exit_code`: the exit routine runs (when the program has
// registered one), no window gets its closing event, so the settings are not written.
[[noreturn]] void exit_program(int exit_code);

}  // namespace app
