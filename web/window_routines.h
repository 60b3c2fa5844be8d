#pragma once
// The visible top-level windows of the desktop, as the window-list hook reports them, and a
// message box owned by the first visible window of this process. Runs on the GUI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hooks.h"

namespace web {

struct window_info {
    std::uintptr_t handle = 0;
    std::uint32_t process_id = 0;
    std::uint32_t thread_id = 0;
    std::string title;       // at most 255 bytes
    std::string class_name;  // at most 49 bytes

    bool operator==(const window_info&) const = default;
};

// Shows a modal box (texts GBK; `style` takes the MB_* bits, default: information icon and OK)
// owned by `owner`, by default the first visible window of this process (none when it has none).
// Returns the code of the button pressed less 1 (OK 0, Cancel 1, ... Yes 5, No 6); -1 on failure.
// `title` left out is "友情提醒".
int message_box_own_window(std::string_view message, int style = platform::box::icon_information,
                           const std::optional<std::string>& title = std::nullopt,
                           std::optional<std::uintptr_t> owner = std::nullopt);

// The first visible top-level window of the process, in the platform's order; 0 when none.
std::uintptr_t find_window_of_process(std::uint32_t process_id);

// Fills `windows` (emptied first) with the visible top-level windows in the platform's order and
// returns their number.
int enumerate_visible_windows(std::vector<window_info>& windows);

// The enumeration's callback for one window that the platform lists: a visible one is added to the
// list being collected. Always non-zero, so the enumeration goes on.
int collect_window_info(const platform::top_level_window& window, std::intptr_t value = 0);

// What the platform says of one window; 0 or "" when it does not list that window.
std::uint32_t window_process_id(std::uintptr_t handle);
std::uint32_t window_thread_id(std::uintptr_t handle);
std::string window_title(std::uintptr_t handle);       // at most 255 bytes
std::string window_class_name(std::uintptr_t handle);  // at most 49 bytes

}  // namespace web
