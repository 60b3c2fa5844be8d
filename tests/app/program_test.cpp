// The program's start and end: options, the module state, the platform hooks.
#include "tests/support/fake_forum.h"
#include "tests/support/private_data_home.h"
#include "tests/support/test_files.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <thread>

#include "app/application.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/module_state.h"
#include "app/platform_hooks.h"
#include "app/settings_file.h"
#include "platform/cookie_store.h"
#include "platform/hooks.h"
#include "ui_main_window.h"

#include <gtest/gtest.h>

namespace {

// Before the shared cookie store opens.
[[maybe_unused]] const auto& data_home = velkora_test::use_private_data_home();

// A bare program name gives an empty settings directory. A missing value after --settings-dir
// fails, and an unknown option fails with the option named in the error.
TEST(ProgramOptions, ReadsTheSettingsDirectoryAndRefusesStrangers) {
    std::string error;
    auto options = app::parse_program_options({"velkora"}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->settings_directory.empty());

    options = app::parse_program_options({"velkora", "--settings-dir", "/tmp/x"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->settings_directory, "/tmp/x");

    EXPECT_FALSE(app::parse_program_options({"velkora", "--settings-dir"}, error));
    EXPECT_FALSE(app::parse_program_options({"velkora", "--what"}, error));
    EXPECT_NE(error.find("--what"), std::string::npos);
}

// init_globals creates the forum client with the given host and leaves every list and text empty.
// exit_cleanup releases what holds resources and leaves plain counters as they are.
TEST(ModuleState, StartsEmptyAndTheExitRoutineReleasesEverything) {
    app::module_state state;
    app::init_globals(state, forum::forum_settings{"forum.example"});
    ASSERT_NE(state.forum_client, nullptr);
    EXPECT_EQ(state.forum_client->tbs, "");
    EXPECT_EQ(state.forum_client->settings().forum_host, "forum.example");
    EXPECT_TRUE(state.signature_ids.empty());
    EXPECT_TRUE(state.window_list.empty());
    EXPECT_EQ(state.content_order_a, 0);
    EXPECT_EQ(state.content_order_b, 0);
    EXPECT_FALSE(state.picture_example_shown);
    EXPECT_EQ(state.vcode_md5, "");

    state.content_handover = "x";
    state.signature_ids = {"1", "2"};
    state.fid = "f";
    state.content_order_b = 3;
    state.window_list.push_back({1, 2, 0, "t", "c"});
    app::exit_cleanup(state);
    EXPECT_EQ(state.forum_client, nullptr);
    EXPECT_EQ(state.content_handover, "");
    EXPECT_TRUE(state.signature_ids.empty());
    EXPECT_TRUE(state.window_list.empty());
    EXPECT_EQ(state.fid, "");
    EXPECT_EQ(state.content_order_b, 3);  // holds no resource: left alone
    app::exit_cleanup(state);             // a second run is harmless
}

// Runs the whole program against the local forum service. The sign-in cookie and the queued OK
// answer let the start pass the login box and show the main window with the saved settings.
TEST(Program, StartsWithTheSavedSettingsShownAndSavesThemWhenClosed) {
    QTemporaryDir directory;
    const std::filesystem::path folder = directory.path().toStdString();
    // Signed in at the local forum service, so that the start shows the main window.
    velkora_test::fake_forum forum;
    velkora_test::write_whole_file(app::settings_path(folder),
                                   "[site]\r\naccount_host=" + forum.host() + "\r\n");
    platform::shared_cookie_store().add(
        {"127.0.0.1", false, "/", false, false, 0, forum.sign_in_cookie_name(), forum.sign_in()});
    app::message_boxes::setNextAnswer(app::box::id_ok);  // "你已经登录"
    app::saved_settings before;
    before.bar_name = app::to_gbk("某吧");
    before.contents = {"a", "b"};
    ASSERT_TRUE(app::write_saved_settings(app::settings_path(folder), before));
    // A save of an earlier run, killed before its rename, left its new content beside the file.
    std::filesystem::path leftover = app::settings_path(folder);
    // The leftover is named after a process that has ended, which marks it as abandoned; the start
    // must delete it.
    leftover += ".new-" + std::to_string(velkora_test::ended_process_id()) + "-0";
    velkora_test::write_whole_file(leftover, "[s]\r\n");

    QString shown_bar;
    QTimer poll;
    // Waiting for two list items ensures the load has reached the window. Otherwise its close
    // would not save, and the floor "9" would never reach the file.
    poll.callOnTimeout([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<app::main_window*>(top);
            if (window && window->isVisible() && window->units().列表框_内容框->count() == 2) {
                shown_bar = window->units().编辑框_要抢的贴吧->text();
                window->units().编辑框_楼层->setText("9");
                window->close();
            }
        }
    });
    poll.start(10);
    app::program_options options;
    options.settings_directory = folder;
    EXPECT_EQ(app::program_entry(*qApp, options), 0);

    EXPECT_EQ(shown_bar, "某吧");
    // Exactly one box is asked for during the run: the login notice answered above.
    EXPECT_EQ(app::message_boxes::takeRequests().size(), 1u);
    const app::saved_settings after = app::read_saved_settings(app::settings_path(folder));
    EXPECT_EQ(after.floor, "9");
    EXPECT_EQ(after.contents, before.contents);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // program_entry removed the hooks on its way out, so the call returns 0 instead of using the
    // queue.
    EXPECT_EQ(platform::show_message_box(0, "m", "t", 0), 0);  // the hooks are gone again
}

// The threadsafe style runs each death test in a freshly started copy of the test binary, which a
// process with Qt threads needs. The code given to exit_program becomes the exit status unchanged.
TEST(ProgramDeathTest, ExitProgramEndsAtOnceWithTheCode) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(app::exit_program(0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(app::exit_program(3), testing::ExitedWithCode(3), "");
}

TEST(PlatformHooks, ThePumpRunsPendingEventsOfTheCallingThread) {
    app::install_platform_hooks();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // Up to 100 pumps give the zero-delay timer time to fire, and the loop stops as soon as it
    // has.
    for (int i = 0; i < 100 && !ran; ++i) {
        platform::pump_events();
    }
    EXPECT_TRUE(ran);
    app::remove_platform_hooks();
}

// The UI thread is decided when the hooks are installed, and only its pump runs events: another
// thread's pump never asks the application for its thread, which at exit races with its end.
TEST(PlatformHooks, OnlyThePumpOfTheThreadThatInstalledTheHooksRunsEvents) {
    // In both directions the pumping thread differs from the installing thread, so the timer
    // posted on this thread must stay unrun.
    for (const bool installed_on_worker : {false, true}) {
        SCOPED_TRACE(installed_on_worker
                         ? "installed on a worker, pumped on the application's thread"
                         : "installed on the UI thread, pumped on a worker");
        const auto pump = [] {
            for (int i = 0; i < 100; ++i) {
                platform::pump_events();
            }
        };
        if (installed_on_worker) {
            // Installing on a short-lived worker makes that worker the UI thread, even after it
            // has ended.
            std::thread(app::install_platform_hooks).join();
        } else {
            app::install_platform_hooks();
        }
        QObject context;
        bool ran = false;
        QTimer::singleShot(0, &context, [&] { ran = true; });
        if (installed_on_worker) {
            pump();
        } else {
            std::thread(pump).join();
        }
        EXPECT_FALSE(ran);
        app::remove_platform_hooks();
    }
}

// The listed entry is matched by winId. It must carry the shown state, the title in GBK, this
// process's id, a thread id of 0 and a non-empty class name.
TEST(PlatformHooks, TheWindowListHoldsTheProgramsShownWindow) {
    app::install_platform_hooks();
    QWidget window;
    window.setWindowTitle("列表里的窗口");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto windows = platform::list_top_level_windows();
    const auto found = std::find_if(windows.begin(), windows.end(), [&](const auto& w) {
        return w.handle == static_cast<std::uintptr_t>(window.winId());
    });
    ASSERT_NE(found, windows.end());
    EXPECT_TRUE(found->visible);
    EXPECT_EQ(app::from_gbk(found->title), "列表里的窗口");
    EXPECT_EQ(found->process_id, static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(found->thread_id, 0u);
    EXPECT_FALSE(found->class_name.empty());

    window.hide();
    // Hiding takes effect asynchronously, so the test waits 50 ms before listing again.
    QTest::qWait(50);
    const auto later = platform::list_top_level_windows();
    for (const auto& w : later) {
        if (w.handle == static_cast<std::uintptr_t>(window.winId())) {
            EXPECT_FALSE(w.visible);
        }
    }
    app::remove_platform_hooks();
}

}  // namespace
