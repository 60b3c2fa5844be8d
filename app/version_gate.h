#pragma once
// The version gate at start: the maker's version page must name this build's version, or the
// program tells the user to update, opens the maker's home page and ends. Without a version page
// address the gate is not configured and lets the program run.

#include <functional>
#include <string>
#include <string_view>

#include "app/settings_file.h"

namespace app {

// The version this build requires the page to name, byte for byte.
inline constexpr std::string_view required_version = "1.1";

// True when the GBK page names the required version between the first "Velkora单独版" and the
// first "最新" after it.
bool version_page_allows_start(std::string_view page);

// What a refusal does, in this order. The defaults: the box "有新版本请更新" through the program's
// message boxes, the home page through open_in_browser, exit_program (the exit routine runs, no
// window closes, so the settings are not saved).
struct version_gate_effects {
    std::function<void()> tell_user;
    std::function<void(std::string_view gbk_address)> open_home_page;
    std::function<void(int exit_code)> exit_program;
};
version_gate_effects default_version_gate_effects();

// Fetches `site.version_page` and decides; on a refusal tells the user, opens `site.home_page`
// and ends the program with exit code 0. True when the start may go on; false only when the
// exit effect returns (as a test's does).
bool check_for_update(const site_settings& site,
                      const version_gate_effects& effects = default_version_gate_effects());

}  // namespace app
