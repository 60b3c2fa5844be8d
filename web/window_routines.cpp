/*
 * Lists the platform's top-level windows and reports on them. enumerate_visible_windows holds a
 * mutex while collect_window_info appends each visible window, with trimmed texts, to a shared
 * list, then hands that list to the caller and leaves it empty. find_window_of_process picks the
 * first such window of a process, which message_box_own_window uses as its default owner. The
 * per-handle queries scan the full platform list on every call instead.
 */
#include "web/window_routines.h"

#include <unistd.h>

#include <mutex>

#include "web/code_pages.h"

namespace web {
namespace {

// Texts are cut at the first NUL byte or at this many bytes, whichever comes first; a 300-byte
// title keeps 255.
constexpr std::size_t title_limit = 255;
constexpr std::size_t class_name_limit = 49;

// Where the enumeration callback puts what it collects; empty between enumerations.
std::mutex window_list_mutex;
// Filled by collect_window_info, which takes no lock of its own; enumerate_visible_windows holds
// the mutex around it.
std::vector<window_info> window_list;

// Hidden windows are included; returns a copy of the first entry with that handle.
std::optional<platform::top_level_window> find_window(std::uintptr_t handle) {
    for (auto& window : platform::list_top_level_windows()) {
        if (window.handle == handle) {
            return window;
        }
    }
    return std::nullopt;
}

std::string cut(const std::string& text, std::size_t limit) {
    // Without a NUL, find gives npos, so min picks the limit.
    return text.substr(0, std::min(text.find('\0'), limit));
}

}  // namespace

int message_box_own_window(std::string_view message, int style,
                           const std::optional<std::string>& title,
                           std::optional<std::uintptr_t> owner) {
    // This path takes window_list_mutex, so it must not run from inside an enumeration on the same
    // thread.
    const std::uintptr_t owning =
        owner ? *owner : find_window_of_process(static_cast<std::uint32_t>(::getpid()));
    const std::string caption = title ? *title : utf8_text_to_gbk("友情提醒");
    return platform::show_message_box(owning, std::string(message), caption, style) - 1;
}

std::uintptr_t find_window_of_process(std::uint32_t process_id) {
    std::vector<window_info> windows;
    enumerate_visible_windows(windows);
    for (const auto& window : windows) {
        if (window.process_id == process_id) {
            return window.handle;
        }
    }
    return 0;
}

int enumerate_visible_windows(std::vector<window_info>& windows) {
    std::lock_guard lock(window_list_mutex);
    for (const auto& window : platform::list_top_level_windows()) {
        collect_window_info(window);
    }
    // Moving replaces what the caller passed in; clear restores the empty state, since a
    // moved-from vector is left unspecified.
    windows = std::move(window_list);
    window_list.clear();
    return static_cast<int>(windows.size());
}

int collect_window_info(const platform::top_level_window& window, std::intptr_t) {
    if (window.visible) {
        window_list.push_back({window.handle, window.process_id, window.thread_id,
                               cut(window.title, title_limit),
                               cut(window.class_name, class_name_limit)});
    }
    return 1;
}

std::uint32_t window_process_id(std::uintptr_t handle) {
    const auto window = find_window(handle);
    return window ? window->process_id : 0;
}

std::uint32_t window_thread_id(std::uintptr_t handle) {
    const auto window = find_window(handle);
    return window ? window->thread_id : 0;
}

std::string window_title(std::uintptr_t handle) {
    const auto window = find_window(handle);
    return window ? cut(window->title, title_limit) : std::string();
}

std::string window_class_name(std::uintptr_t handle) {
    const auto window = find_window(handle);
    return window ? cut(window->class_name, class_name_limit) : std::string();
}

}  // namespace web
