/*
 * Checks the platform hooks. Before any hook is installed, pump_events does nothing,
 * show_message_box returns 0 and the window list is empty. Installed callables receive the given
 * arguments and their results are returned. Installing nullptr brings back the do-nothing
 * behaviour.
 */
#include "platform/hooks.h"

#include <gtest/gtest.h>

namespace {

TEST(Hooks, DoNothingUntilInstalledAndCallTheInstalledOnes) {
    platform::pump_events();
    EXPECT_EQ(platform::show_message_box(0, "m", "t", 64), 0);
    EXPECT_TRUE(platform::list_top_level_windows().empty());

    int pumped = 0;
    platform::set_event_pump([&] { ++pumped; });
    platform::pump_events();
    platform::pump_events();
    EXPECT_EQ(pumped, 2);

    platform::set_message_box_service([](std::uintptr_t owner, const std::string& message,
                                         const std::string& title, int style) {
        return static_cast<int>(owner) + static_cast<int>(message.size() + title.size()) + style;
    });
    // The service adds everything it gets, 1 + (2 + 1) + 4 = 8, showing that the owner, both
    // strings' lengths and the style all reach it.
    EXPECT_EQ(platform::show_message_box(1, "ab", "c", 4), 1 + 3 + 4);

    platform::set_window_lister([] {
        return std::vector<platform::top_level_window>{{7, 1, 0, true, "title", "class"}};
    });
    ASSERT_EQ(platform::list_top_level_windows().size(), 1u);

    // Clearing all three hooks leaves later tests in this program with the do-nothing defaults.
    platform::set_event_pump(nullptr);
    platform::set_message_box_service(nullptr);
    platform::set_window_lister(nullptr);
    platform::pump_events();
    EXPECT_EQ(pumped, 2);
    EXPECT_EQ(platform::show_message_box(0, "m", "t", 64), 0);
}

}  // namespace
