#pragma once
// The top-level windows of the X11 desktop: the window manager's client list (EWMH), or the root
// window's children when no window manager keeps one. Texts are UTF-8 here. Kept apart from Qt
// because the X11 headers define names that clash with it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct x11_window {
    std::uintptr_t handle = 0;
    std::uint32_t process_id = 0;
    bool visible = false;
    std::string title;
    std::string class_name;
};

// Nothing when no X11 display can be opened.
std::optional<std::vector<x11_window>> list_x11_windows();

}  // namespace app
