#pragma once
// Hooks through which the non-GUI layers reach the GUI. The program installs the real ones at
// start; tests install their own. Until then each hook does nothing (or reports failure).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Processes the calling thread's pending events, leaving a request to quit queued.
using event_pump = std::function<void()>;
void set_event_pump(event_pump pump);
void pump_events();

// The Windows MB_* style bits of a message box (buttons in the low nibble, icon in 0xF0) and the
// Windows codes of its buttons, which every layer speaks.
namespace box {
inline constexpr int ok = 0x0;
inline constexpr int ok_cancel = 0x1;
inline constexpr int abort_retry_ignore = 0x2;
inline constexpr int yes_no_cancel = 0x3;
inline constexpr int yes_no = 0x4;
inline constexpr int retry_cancel = 0x5;
inline constexpr int icon_error = 0x10;
inline constexpr int icon_question = 0x20;
inline constexpr int icon_warning = 0x30;
inline constexpr int icon_information = 0x40;

inline constexpr int id_ok = 1;
inline constexpr int id_cancel = 2;
inline constexpr int id_abort = 3;
inline constexpr int id_retry = 4;
inline constexpr int id_ignore = 5;
inline constexpr int id_yes = 6;
inline constexpr int id_no = 7;
}  // namespace box

// Shows a modal message box; texts are GBK. `style` takes the box:: style bits. Returns the code
// of the button pressed (box::id_ok ... box::id_no), 0 on failure.
using message_box_service = std::function<int(std::uintptr_t owner, const std::string& message,
                                              const std::string& title, int style)>;
void set_message_box_service(message_box_service service);
int show_message_box(std::uintptr_t owner, const std::string& message, const std::string& title,
                     int style);

// One top-level window as the desktop reports it; texts are GBK. Thread id is 0 where the desktop
// has no notion of it.
struct top_level_window {
    std::uintptr_t handle = 0;
    std::uint32_t process_id = 0;
    std::uint32_t thread_id = 0;
    bool visible = false;
    std::string title;
    std::string class_name;
};
using window_lister = std::function<std::vector<top_level_window>()>;
void set_window_lister(window_lister lister);
std::vector<top_level_window> list_top_level_windows();

}  // namespace platform
