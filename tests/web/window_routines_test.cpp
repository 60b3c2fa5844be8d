/*
 * Checks the window helpers against a fake desktop. The fixture installs a window lister that
 * returns its desktop vector and a message-box service that records each box and returns answer;
 * both hooks are removed after every test. Visible windows are listed in desktop order, with
 * titles cut to 255 bytes and class names to 49. Lookups by handle read the same list.
 * message_box_own_window takes the first visible window of this process as owner.
 */
#include "web/window_routines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "web/code_pages.h"

namespace {

using platform::top_level_window;

// This process's id, as the uint32 that the window records carry.
std::uint32_t self() {
    return static_cast<std::uint32_t>(::getpid());
}

struct shown_box {
    std::uintptr_t owner;
    std::string message;
    std::string title;
    int style;
};

class WindowRoutines : public ::testing::Test {
  protected:
    // Fields are handle, process id, thread id, visibility, title and class; windows 12 to 14
    // belong to this process, and 12 is hidden.
    std::vector<top_level_window> desktop = {
        {11, 500, 5, true, "other program", "OtherClass"},
        {12, self(), 7, false, "hidden tool window", "Hidden"},
        {13, self(), 7, true, "tool", "ToolMain"},
        {14, self(), 8, true, "second tool window", "ToolEditor"},
    };
    std::vector<shown_box> boxes;
    // The code the fake box returns, changed by tests to stand for the button chosen.
    int answer = 1;

    void SetUp() override {
        platform::set_window_lister([this] { return desktop; });
        platform::set_message_box_service([this](std::uintptr_t owner, const std::string& message,
                                                 const std::string& title, int style) {
            boxes.push_back({owner, message, title, style});
            return answer;
        });
    }
    void TearDown() override {
        platform::set_window_lister(nullptr);
        platform::set_message_box_service(nullptr);
    }
};

TEST_F(WindowRoutines, ListsTheVisibleWindowsInOrderWithTitlesAndClassesCut) {
    desktop[0].title = std::string(300, 't');
    desktop[0].class_name = std::string(60, 'c');
    // The stale entry shows that the vector is replaced, not appended to; the count comes back.
    std::vector<web::window_info> windows = {{99, 1, 1, "stale", "stale"}};
    ASSERT_EQ(web::enumerate_visible_windows(windows), 3);
    EXPECT_EQ(windows[0],
              (web::window_info{11, 500, 5, std::string(255, 't'), std::string(49, 'c')}));
    EXPECT_EQ(windows[1], (web::window_info{13, self(), 7, "tool", "ToolMain"}));
    EXPECT_EQ(windows[2].handle, 14u);

    // A second enumeration sees only what is visible then.
    desktop[0].visible = false;
    EXPECT_EQ(web::enumerate_visible_windows(windows), 2);
    EXPECT_EQ(windows[0].handle, 13u);

    EXPECT_EQ(web::window_process_id(14), self());
    EXPECT_EQ(web::window_thread_id(14), 8u);
    EXPECT_EQ(web::window_title(11), std::string(255, 't'));
    EXPECT_EQ(web::window_class_name(11), std::string(49, 'c'));
    // An unknown handle gives 0 and an empty title.
    EXPECT_EQ(web::window_process_id(77), 0u);
    EXPECT_EQ(web::window_title(77), "");
}

TEST_F(WindowRoutines, FindsTheFirstVisibleWindowOfAProcess) {
    // Window 12 is hidden, so 13 is this process's first visible window.
    EXPECT_EQ(web::find_window_of_process(self()), 13u);
    EXPECT_EQ(web::find_window_of_process(500), 11u);
    EXPECT_EQ(web::find_window_of_process(12345), 0u);
    desktop[2].visible = false;
    desktop[3].visible = false;
    EXPECT_EQ(web::find_window_of_process(self()), 0u);
}

TEST_F(WindowRoutines, MessageBoxIsOwnedByTheToolsFirstVisibleWindowByDefault) {
    // Defaults: style 64 and a fixed title; the service's 1 comes back as 0.
    EXPECT_EQ(web::message_box_own_window("msg"), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, 13u);
    EXPECT_EQ(boxes[0].message, "msg");
    EXPECT_EQ(boxes[0].title, web::utf8_text_to_gbk("友情提醒"));
    EXPECT_EQ(boxes[0].style, 64);

    // Yes and No of a question; an owner given, even 0, is taken as it is.
    answer = 6;
    EXPECT_EQ(web::message_box_own_window("q", 4, std::string("t"), 0), 5);
    EXPECT_EQ(boxes[1].owner, 0u);
    EXPECT_EQ(boxes[1].title, "t");
    EXPECT_EQ(boxes[1].style, 4);
    answer = 7;
    EXPECT_EQ(web::message_box_own_window("q", 4), 6);

    // No visible window of the tool: no owner. A failing box gives -1.
    desktop.resize(1);
    answer = 0;
    EXPECT_EQ(web::message_box_own_window("m"), -1);
    EXPECT_EQ(boxes.back().owner, 0u);
}

}  // namespace
