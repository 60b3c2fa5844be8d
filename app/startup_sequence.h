#pragma once
// The start-up sequence that the main window's creation runs while the window is still hidden: the
// skin, the version gate, the login-state check with what follows it (the box "你已经登录", the
// account name in the caption and the fade-in; or the box "请先登录" and the login window), the
// settings load and the three banner lines of the status log. Runs on the UI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "app/version_gate.h"

class QWidget;

namespace app {

class status_log;

// The fade-in's opacities: 1, 4, 7, … 253, each followed by a pause that keeps the events going.
inline constexpr int fade_in_first_opacity = 1;
inline constexpr int fade_in_opacity_step = 3;
inline constexpr int fade_in_last_opacity = 253;
inline constexpr int fade_in_pause_ms = 3;

// Waits at least `ms` milliseconds while the calling thread's events go on.
void pause_with_events(int ms);

// Takes the window through the fade-in's opacities (0 to 255), showing it at each; it stays at 253.
// Stops as soon as `closed` answers true, leaving a closed window hidden.
void fade_in(QWidget& window, const std::function<bool()>& closed);

// One line of the status log's opening banner: GBK text with its line end, colour 0x00BBGGRR,
// size in points.
struct banner_line {
    std::string text;
    std::uint32_t colour = 0;
    int size = 9;
};

// The brand line with the maker's site address, the contact-group line and the release note.
std::vector<banner_line> banner_lines(const site_settings& site);

// What the sequence works on.
struct startup_steps {
    QWidget& main_window;  // hidden, caption "Velkora"
    status_log& log;       // the main window's
    const site_settings& site;
    std::filesystem::path settings_directory;  // where the skin file goes, as peiz.ini
    std::function<void()> open_login_window;   // at start: not modal, no parent window
    std::function<void()> load_settings;       // starts the load on its worker thread
    // True once the main window has been closed: the program is ending, so the rest of the
    // sequence shows nothing more.
    std::function<bool()> main_window_closed = [] { return false; };
    // False: no login-state check; the window shows at once, signed out (for a screenshot).
    bool check_login = true;
    version_gate_effects gate_effects = default_version_gate_effects();
};

// Runs the sequence in its order. False when the version gate refused and its exit effect
// returned (the program's own does not return).
bool run_startup_sequence(const startup_steps& steps);

}  // namespace app
