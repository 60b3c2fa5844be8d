// The start-up sequence against the local forum service: signed out (the login window), signed in
// from a stored cookie (the greeting and the fade-in), the banner, 登录另外ID, the version gate
// refusing, and the whole program signing in through its browser.
#include "tests/support/fake_forum.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"
#include "tests/support/test_files.h"

#include "app/startup_sequence.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/browser_cookie_bridge.h"
#include "app/content_list.h"
#include "app/gbk_text.h"
#include "app/login_window.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/module_state.h"
#include "app/platform_hooks.h"
#include "app/settings_file.h"
#include "app/shell.h"
#include "app/skin.h"
#include "forum/login_state.h"
#include "platform/cookie_store.h"
#include "platform/http_request.h"
#include "tests/app/event_loop_wait.h"
#include "ui_main_window.h"
#include "web/code_pages.h"

namespace {

// Before the shared cookie store opens.
[[maybe_unused]] const auto& data_home = velkora_test::use_private_data_home();

constexpr int browser_wait_ms = 20000;
const std::string version_path = "/xiazai/gengxing.htm";
const std::string home_page = "http://maker.example/";

std::string gbk(std::string_view utf8) {
    return web::utf8_text_to_gbk(utf8);
}

void forget_all_cookies() {
    for (platform::cookie c : platform::shared_cookie_store().list()) {
        c.expires = 1;  // in the past: removes it
        platform::shared_cookie_store().add(c);
    }
}

void store_sign_in(velkora_test::fake_forum& forum, const std::string& account_name) {
    ASSERT_TRUE(platform::shared_cookie_store().add({"127.0.0.1", false, "/", false, false, 0,
                                                     forum.sign_in_cookie_name(),
                                                     forum.sign_in(account_name)}));
}

// peiz.ini in `folder`: the site on the local service, and a bar name that the load shows.
void write_settings(const std::filesystem::path& folder, const velkora_test::fake_forum& forum,
                    const std::string& more_site_lines = "") {
    velkora_test::write_whole_file(
        app::settings_path(folder),
        "[site]\r\nforum_host=" + forum.host() + "\r\naccount_host=" + forum.host() +
            "\r\nlogin_scheme=http\r\nhome_url=" + home_page +
            "\r\ncontact_line=" + gbk("交流群：12345") + "\r\n" + more_site_lines);
    app::saved_settings saved;
    saved.bar_name = gbk("某吧");
    ASSERT_TRUE(app::write_saved_settings(app::settings_path(folder), saved));
}

std::vector<app::login_window*> login_windows() {
    std::vector<app::login_window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<app::login_window*>(widget)) {
            found.push_back(window);
        }
    }
    return found;
}

std::vector<QString> box_texts() {
    std::vector<QString> texts;
    for (const auto& box : app::message_boxes::takeRequests()) {
        EXPECT_EQ(box.title, QStringLiteral("信息："));
        EXPECT_EQ(box.style, app::box::ok);
        texts.push_back(box.message);
    }
    return texts;
}

// One line of the status log as shown: its text and the format that all of it carries.
struct shown_line {
    QString text;
    QColor colour;
    double size = 0;
    bool operator==(const shown_line&) const = default;
};

std::vector<shown_line> shown_lines(QTextEdit& log) {
    std::vector<shown_line> lines;
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
        shown_line line{block.text(), {}, 0};
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (line.size == 0) {
                line.colour = format.foreground().color();
                line.size = format.fontPointSize();
            }
            EXPECT_EQ(format.foreground().color(), line.colour) << line.text.toStdString();
            EXPECT_EQ(format.fontPointSize(), line.size) << line.text.toStdString();
        }
        lines.push_back(line);
    }
    return lines;
}

// The three banner lines without a time stamp, and the empty line after the last line end.
void expect_banner(QTextEdit& log) {
    const QColor grey(0xC0, 0xC0, 0xC0);
    const QColor green(0x00, 0xFF, 0x00);
    const std::vector<shown_line> expected = {
        {QStringLiteral("Dovrin抢楼  http://maker.example/"), grey, 9},
        {QStringLiteral("交流群：12345  "), green, 13},
        {QStringLiteral("修复错误代码9错误，重复回复，去掉验证码"), green, 13},
        {QString(), QColor(), 0},
    };
    EXPECT_EQ(shown_lines(log), expected);
}

// A real message box, answered while the event loop runs: what it said, and whether the main
// window was shown meanwhile.
struct box_answerer {
    explicit box_answerer(const QWidget* main) {
        QObject::connect(&poll, &QTimer::timeout, &poll, [this, main] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                main_shown_under_a_box = main_shown_under_a_box || main->isVisible();
                box->accept();
                answered.start();
            }
        });
        poll.start(10);
    }
    QTimer poll;
    std::vector<QString> texts;
    bool main_shown_under_a_box = false;
    QElapsedTimer answered;  // since the last answer
};

// Counts the account centre's answers as the caption refresh hands them to the UI thread: each
// comes as a call queued to the application object.
struct answers_handed_over : QObject {
    answers_handed_over() { qApp->installEventFilter(this); }
    ~answers_handed_over() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        count += watched == qApp && event->type() == QEvent::MetaCall;
        return false;
    }
    int count = 0;
};

class StartupSequence : public testing::Test {
  protected:
    void SetUp() override {
        forget_all_cookies();
        app::init_globals(state);
        app::set_browser_opener([this](const QString& address) { opened << address; });
        bridge = std::make_unique<app::browser_cookie_bridge>();
    }
    void TearDown() override {
        app::remove_platform_hooks();
        for (app::login_window* window : login_windows()) {
            delete window;  // one that a test left open must not outlive the profile
        }
        window.reset();
        app::message_boxes::takeRequests();
        velkora_test::run_events_for(0);
        bridge.reset();
        app::set_browser_opener(nullptr);
        app::exit_cleanup(state);
        qApp->setStyleSheet(QString());
    }

    std::filesystem::path folder() const { return directory.path(); }

    app::main_window& make_window(const std::string& more_site_lines = "") {
        write_settings(folder(), forum, more_site_lines);
        site = app::read_site_settings(app::settings_path(folder()));
        window = std::make_unique<app::main_window>(state, site, folder(), bridge.get());
        return *window;
    }

    // Runs the window's start-up sequence; true once the settings load has filled the units.
    bool start(app::main_window& main) {
        bool applied = false;
        main.on_main_window_created({true, [&applied] { applied = true; }});
        return velkora_test::wait_in_event_loop([&] { return applied; }, 5000) &&
               main.units().编辑框_要抢的贴吧->text() == QStringLiteral("某吧");
    }

    // A shown main window, with the requests letting events through as in the program, whose
    // manual pass finds thread 8001 in the bar 编程 and replies "中" there.
    app::main_window& make_pass_window() {
        forum.set_bar("编程");
        forum.set_token("tok3n");
        forum.set_threads({{.id = "8001", .reply_count = "8"}});
        write_settings(folder(), forum);
        site = app::read_site_settings(app::settings_path(folder()));
        app::init_globals(state, {site.forum_host, 60});
        window = std::make_unique<app::main_window>(state, site, folder(), bridge.get());
        app::install_platform_hooks();
        window->show();
        auto& units = window->units();
        units.编辑框_要抢的贴吧->setText(QStringLiteral("编程"));
        units.编辑框_楼层->setText(QStringLiteral("10"));
        app::set_content_items(*units.列表框_内容框, {gbk("中")});
        return *window;
    }

    bool requested(std::string_view path) {
        const auto paths = request_paths();
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }

    std::vector<std::string> request_paths() {
        std::vector<std::string> paths;
        for (const auto& request : forum.server().requests()) {
            paths.push_back(request.path());
        }
        return paths;
    }

    velkora_test::fake_forum forum;
    velkora_test::temporary_directory directory;
    app::module_state state;
    app::site_settings site;
    std::unique_ptr<app::browser_cookie_bridge> bridge;
    std::unique_ptr<app::main_window> window;
    QStringList opened;
};

TEST_F(StartupSequence, SignedOutAsksForASignInAndOpensTheLoginWindowWithTheMainWindowHidden) {
    auto& main = make_window();  // the version gate is not configured
    app::message_boxes::setNextAnswer(app::box::id_ok);
    ASSERT_TRUE(start(main)) << "the settings load runs also while the login window is open";

    EXPECT_EQ(box_texts(), std::vector<QString>{QStringLiteral("请先登录")});
    const auto windows = login_windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_FALSE(windows[0]->isModal());
    EXPECT_EQ(windows[0]->parentWidget(), nullptr);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Velkora"));
    // The account centre over plain http was the first request: the gate asked for nothing.
    const auto paths = request_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths[0], "/center");
    expect_banner(*main.units().超级编辑框_信息输出);
    // The skin applied, its file written into the settings directory, not beside the program.
    EXPECT_EQ(qApp->styleSheet(), app::skin_style_sheet(app::start_skin));
    EXPECT_TRUE(std::filesystem::exists(app::skin_file_path(folder())));
}

TEST_F(StartupSequence, SignedInGreetsThenFadesInUnderTheAccountNameToOpacity253) {
    velkora_test::http_test_server gate;
    gate.set_response(version_path,
                      velkora_test::response::text(200, gbk("<p>Velkora单独版1.1最新</p>")));
    store_sign_in(forum, "tester_one");
    auto& main = make_window("version_url=" + gate.url(version_path) + "\r\n");

    box_answerer boxes(&main);
    std::vector<int> opacities;  // as the events that run during the fade see them
    bool hidden_during_fade = false;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        const int opacity = static_cast<int>(std::lround(main.windowOpacity() * 255));
        if (!main.isVisible()) {
            hidden_during_fade = hidden_during_fade || !opacities.empty();
        } else if (opacities.empty() || opacities.back() != opacity) {
            opacities.push_back(opacity);
        }
    });
    watch.start(1);
    ASSERT_TRUE(start(main));
    const qint64 fade_ms = boxes.answered.elapsed();
    watch.stop();

    EXPECT_EQ(boxes.texts, std::vector<QString>{QStringLiteral("你已经登录")});
    EXPECT_FALSE(boxes.main_shown_under_a_box) << "the box comes while the window is hidden";
    EXPECT_EQ(main.windowTitle(), QStringLiteral("登录账号：tester_one"));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(std::lround(main.windowOpacity() * 255), 253);
    EXPECT_GE(fade_ms, 85 * 3) << "85 steps, each with a pause of 3 ms";
    ASSERT_GE(opacities.size(), 2u) << "events went on during the fade";
    EXPECT_FALSE(hidden_during_fade);
    for (std::size_t i = 0; i < opacities.size(); ++i) {
        EXPECT_EQ(opacities[i] % 3, 1) << opacities[i];
        if (i > 0) {
            EXPECT_GT(opacities[i], opacities[i - 1]);
        }
    }
    EXPECT_EQ(opacities.back(), 253);
    EXPECT_TRUE(login_windows().empty());
    EXPECT_EQ(gate.request_count(), 1u);
    EXPECT_EQ(request_paths(), std::vector<std::string>{"/center"});
    expect_banner(*main.units().超级编辑框_信息输出);
}

TEST_F(StartupSequence, ClosingTheWindowDuringTheFadeInKeepsTheStoredSettings) {
    store_sign_in(forum, "tester_one");
    auto& main = make_window();
    const auto file = app::settings_path(folder());
    const std::string before = velkora_test::read_whole_file(file);
    app::message_boxes::setNextAnswer(app::box::id_ok);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &main, [&] {
        if (main.isVisible()) {
            main.close();  // the user closes it while it fades in, before the load filled it
        }
    });
    closer.start(1);
    main.on_main_window_created();
    closer.stop();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(velkora_test::read_whole_file(file), before);
}

TEST_F(StartupSequence, AnotherAccountRefreshesTheCaptionOnceTheLoginWindowHasClosed) {
    store_sign_in(forum, "first");
    auto& main = make_window();
    main.show();
    store_sign_in(forum, "second");  // the account centre now shows another account
    bool was_modal = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, &drive, [&] {
        if (auto* login = qobject_cast<app::login_window*>(QApplication::activeModalWidget())) {
            was_modal = true;
            QTest::keyClick(login, Qt::Key_Escape);  // closed by hand
        }
    });
    drive.start(20);
    forum.server().clear_requests();
    main.units().登录另外ID->trigger();
    EXPECT_TRUE(velkora_test::wait_in_event_loop(
        [&] { return main.windowTitle() == QStringLiteral("登录账号：second"); }, browser_wait_ms));

    EXPECT_TRUE(was_modal);
    EXPECT_EQ(forum.server().last_request().path(), "/center");
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(StartupSequence, APassUnderWayGoesOnWhileTheLoginWindowForAnotherAccountIsOpen) {
    using namespace std::chrono_literals;
    store_sign_in(forum, "first");
    forum.set_behaviour(velkora_test::forum_endpoint::bar_page, {.delay = 2500ms});
    auto& main = make_pass_window();
    auto& units = main.units();

    // The menu item is chosen once the forum holds the request for the bar page.
    bool menu_used = false;
    bool login_seen_while_waiting = false;
    bool reply_seen = false;
    bool login_open_at_reply = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.callOnTimeout([&] {
        if (!menu_used && !forum.requested_targets().empty()) {
            menu_used = true;
            units.登录另外ID->trigger();
        }
        const auto windows = login_windows();
        const bool open = !windows.empty() && windows.front()->isVisible();
        if (open && !login_seen_while_waiting && forum.replies().empty()) {
            login_seen_while_waiting = windows.front()->isModal();
        }
        if (!reply_seen && !forum.replies().empty()) {
            reply_seen = true;
            login_open_at_reply = open;
        }
        if (open && (reply_seen || clock.elapsed() > browser_wait_ms / 2)) {  // a failed pass
            QTest::keyClick(windows.front(), Qt::Key_Escape);
        }
    });
    watch.start(10);
    QTest::mouseClick(units.手动发布, Qt::LeftButton);
    const bool done = velkora_test::wait_in_event_loop(
        [&] { return reply_seen && main.windowTitle() == QStringLiteral("登录账号：first"); },
        browser_wait_ms);
    watch.stop();

    ASSERT_TRUE(done);
    EXPECT_TRUE(login_seen_while_waiting);
    EXPECT_TRUE(login_open_at_reply);
    EXPECT_EQ(forum.replies().size(), 1u);
    EXPECT_TRUE(login_windows().empty());
}

// The caption refresh after the login window has gone asks the account centre aside: a pass
// waiting for its bar page goes on as soon as the page is in, not when the slow centre answers.
TEST_F(StartupSequence, TheCaptionRefreshHoldsUpNoPass) {
    using namespace std::chrono_literals;
    store_sign_in(forum, "first");
    forum.set_behaviour(velkora_test::forum_endpoint::bar_page, {.delay = 1500ms});
    forum.set_behaviour(velkora_test::forum_endpoint::centre, {.delay = 10000ms});
    auto& main = make_pass_window();

    bool replied = false;
    QString caption_at_reply;
    bool menu_used = false;
    QTimer watch;
    watch.callOnTimeout([&] {
        if (!menu_used && requested("/f")) {
            menu_used = true;
            main.units().登录另外ID->trigger();
        }
        for (app::login_window* login : login_windows()) {
            if (login->isVisible()) {
                QTest::keyClick(login, Qt::Key_Escape);  // closed at once: the refresh follows
            }
        }
        if (!replied && !forum.replies().empty()) {
            replied = true;
            caption_at_reply = main.windowTitle();
        }
    });
    watch.start(10);
    QTest::mouseClick(main.units().手动发布, Qt::LeftButton);
    const bool captioned = velkora_test::wait_in_event_loop(
        [&] { return main.windowTitle() == QStringLiteral("登录账号：first"); }, browser_wait_ms);
    watch.stop();

    EXPECT_TRUE(menu_used);
    EXPECT_TRUE(captioned);
    ASSERT_TRUE(replied);
    EXPECT_NE(caption_at_reply, QStringLiteral("登录账号：first"))
        << "the reply waited for the account centre";
    EXPECT_EQ(forum.replies().size(), 1u);
}

// Two refreshes in a row, the first slow: the caption ends with the answer of the second.
TEST_F(StartupSequence, TheCaptionShowsTheAnswerOfTheLatestRefresh) {
    using namespace std::chrono_literals;
    store_sign_in(forum, "first");
    forum.set_behaviour(velkora_test::forum_endpoint::centre, {.delay = 3000ms});
    auto& main = make_window();
    app::install_platform_hooks();
    main.show();

    int logins_closed = 0;
    bool second_asked = false;
    QTimer drive;
    drive.callOnTimeout([&] {
        if (auto* login = qobject_cast<app::login_window*>(QApplication::activeModalWidget())) {
            QTest::keyClick(login, Qt::Key_Escape);
            ++logins_closed;
        } else if (logins_closed == 1 && !second_asked && requested("/center")) {
            // The first refresh waits for the centre; the user signs in as another account.
            second_asked = true;
            store_sign_in(forum, "second");
            forum.set_behaviour(velkora_test::forum_endpoint::centre, {});
            main.units().登录另外ID->trigger();
        }
    });
    drive.start(20);
    answers_handed_over answers;
    main.units().登录另外ID->trigger();
    const bool both_handled =
        velkora_test::wait_in_event_loop([&] { return answers.count == 2; }, browser_wait_ms);
    drive.stop();

    EXPECT_TRUE(second_asked);
    EXPECT_TRUE(both_handled);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("登录账号：second"));
}

// Closing the main window ends the program's work: the wait under way gives up at once, no pass
// starts and nothing more reaches the forum; the settings are saved as ever.
TEST_F(StartupSequence, ClosingTheMainWindowStopsThePassAndTheWatcher) {
    using namespace std::chrono_literals;
    struct close_case {
        const char* what;
        bool watcher_on;  // else a manual pass is waiting for the bar page
    };
    std::size_t requests_left = 0;  // of the forum, over the rows
    for (const auto& row : {close_case{"a pass waits for its bar page", false},
                            close_case{"the caption refresh waits, the watcher on", true}}) {
        SCOPED_TRACE(row.what);
        forum.server().clear_requests();
        store_sign_in(forum, "first");
        forum.set_behaviour(velkora_test::forum_endpoint::bar_page, {.delay = 2500ms});
        forum.set_behaviour(velkora_test::forum_endpoint::centre, {.delay = 10000ms});
        auto& main = make_pass_window();
        auto& units = main.units();

        bool closed = false;
        QElapsedTimer since_close;
        std::size_t requests_at_close = 0;
        QTimer watch;
        watch.callOnTimeout([&] {
            for (app::login_window* login : login_windows()) {
                if (login->isVisible()) {
                    QTest::keyClick(login, Qt::Key_Escape);
                }
            }
            if (!closed && requested(row.watcher_on ? "/center" : "/f")) {
                closed = true;
                requests_at_close = forum.server().request_count();
                since_close.start();
                main.close();
            }
        });
        watch.start(10);
        if (row.watcher_on) {
            units.编辑框_间隔时间->setText(QStringLiteral("5000"));
            app::message_boxes::setNextAnswer(app::box::id_no);
            QTest::mouseClick(units.自动发帖, Qt::LeftButton);
            units.登录另外ID->trigger();
            velkora_test::wait_in_event_loop([&] { return closed; }, browser_wait_ms);
        } else {
            QTest::mouseClick(units.手动发布, Qt::LeftButton);  // returns when the pass ends
        }
        const qint64 returned_after = since_close.elapsed();
        // The request under way, the pass's or the caption's, leaves long before its answer.
        EXPECT_TRUE(forum.server().wait_for_abandoned_answers(++requests_left, 2s))
            << "the request under way did not give up";
        // Longer than the bar page's delay and than the watcher's interval.
        velkora_test::run_events_for(6000);
        watch.stop();

        ASSERT_TRUE(closed);
        EXPECT_LT(returned_after, 1000) << "the wait under way did not give up";
        EXPECT_FALSE(main.clock().isActive());
        EXPECT_EQ(forum.server().request_count(), requests_at_close) << [&] {
            std::string paths;
            for (const auto& path : request_paths()) {
                paths += path + " ";
            }
            return paths;
        }();
        EXPECT_TRUE(forum.replies().empty());
        EXPECT_NE(velkora_test::read_whole_file(app::settings_path(folder())).find(gbk("编程")),
                  std::string::npos)
            << "the settings were saved";
        window.reset();
        platform::set_requests_stopped(false);
    }
}

TEST_F(StartupSequence, ARefusingGateStopsItBeforeTheLoginCheck) {
    velkora_test::http_test_server gate;
    gate.set_response(version_path, velkora_test::response::text(200, gbk("Velkora单独版1.2最新")));
    auto& main = make_window("version_url=" + gate.url(version_path) + "\r\n");
    std::vector<std::string> steps;
    app::startup_steps sequence{
        .main_window = main,
        .log = main.log(),
        .site = site,
        .settings_directory = folder(),
        .open_login_window = [&] { steps.push_back("login window"); },
        .load_settings = [&] { steps.push_back("settings load"); },
    };
    sequence.gate_effects.exit_program = [&](int code) {
        steps.push_back("exit " + std::to_string(code));
    };
    app::message_boxes::setNextAnswer(app::box::id_ok);

    EXPECT_FALSE(app::run_startup_sequence(sequence));
    EXPECT_EQ(box_texts(), std::vector<QString>{QStringLiteral("有新版本请更新")});
    EXPECT_EQ(opened, QStringList{QString::fromStdString(home_page)});
    EXPECT_EQ(steps, std::vector<std::string>{"exit 0"});
    EXPECT_EQ(forum.server().request_count(), 0u);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(main.units().超级编辑框_信息输出->toPlainText().isEmpty());
}

// ---- the whole program ----

// What the child of the death test checks as it ends, after the exit routine.
std::filesystem::path ending_settings_file;
std::string settings_at_start;

void report_settings_file_at_exit() {
    std::fprintf(stderr, "peiz.ini %s\n",
                 velkora_test::read_whole_file(ending_settings_file) == settings_at_start
                     ? "untouched"
                     : "changed");
}

TEST(ProgramDeathTest, ARefusingGateEndsTheProgramWithZeroAndSavesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    velkora_test::fake_forum forum;
    velkora_test::http_test_server gate;
    gate.set_response(version_path, velkora_test::response::text(200, gbk("Velkora单独版1.2最新")));
    velkora_test::temporary_directory directory;
    write_settings(directory.path(), forum, "version_url=" + gate.url(version_path) + "\r\n");
    app::program_options options;
    options.settings_directory = directory.path();

    EXPECT_EXIT(
        {
            ending_settings_file = app::settings_path(directory.path());
            settings_at_start = velkora_test::read_whole_file(ending_settings_file);
            std::atexit(report_settings_file_at_exit);
            app::message_boxes::setNextAnswer(app::box::id_ok);
            app::set_browser_opener([&forum](const QString& address) {
                const auto boxes = app::message_boxes::takeRequests();
                const bool told =
                    boxes.size() == 1 && boxes[0].message == QStringLiteral("有新版本请更新");
                std::fprintf(stderr, "opened %s %s; %zu account centre requests\n",
                             address.toStdString().c_str(),
                             told ? "after the update box" : "without the update box",
                             forum.server().request_count());
            });
            app::program_entry(*qApp, options);
        },
        testing::ExitedWithCode(0),
        "opened http://maker\\.example/ after the update box; 0 account centre requests"
        ".*peiz\\.ini untouched");
}

// Signed in at start, the user closes the main window once while it fades in: the program ends at
// once, the window never comes back and peiz.ini stays as it was, the boxes never filled.
TEST(Program, ACloseDuringTheFadeInEndsTheProgram) {
    for (const int close_after_ms : {0, 100, 200}) {
        SCOPED_TRACE(close_after_ms);
        forget_all_cookies();
        velkora_test::fake_forum forum;
        velkora_test::temporary_directory directory;
        write_settings(directory.path(), forum);
        store_sign_in(forum, "tester_one");
        const std::string before =
            velkora_test::read_whole_file(app::settings_path(directory.path()));
        app::program_options options;
        options.settings_directory = directory.path();
        app::message_boxes::setNextAnswer(app::box::id_ok);

        QElapsedTimer shown;
        QElapsedTimer since_close;
        bool shown_again = false;
        QTimer drive;
        drive.setTimerType(Qt::PreciseTimer);
        QObject::connect(&drive, &QTimer::timeout, &drive, [&] {
            app::main_window* main = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                main = main ? main : qobject_cast<app::main_window*>(widget);
            }
            if (!main) {
                return;
            }
            if (since_close.isValid()) {
                shown_again = shown_again || main->isVisible();
                if (since_close.elapsed() > 10000) {
                    main->close();  // a program that went on would never end otherwise
                }
            } else if (!shown.isValid() && main->isVisible()) {
                shown.start();
            }
            if (shown.isValid() && !since_close.isValid() && shown.elapsed() >= close_after_ms) {
                since_close.start();
                main->close();
            }
        });
        drive.start(1);
        EXPECT_EQ(app::program_entry(*qApp, options), 0);
        const qint64 ended_after = since_close.elapsed();
        drive.stop();

        ASSERT_TRUE(since_close.isValid());
        EXPECT_EQ(box_texts(), std::vector<QString>{QStringLiteral("你已经登录")});
        EXPECT_FALSE(shown_again);
        EXPECT_LT(ended_after, 2000) << "about a second, with room for a loaded machine";
        EXPECT_EQ(velkora_test::read_whole_file(app::settings_path(directory.path())), before);
        platform::set_requests_stopped(false);  // stopped when the program's window closed
    }
    forget_all_cookies();
}

// Signed out at start, the user signs in on the page in the login window: "登录成功", the main
// window shows, and the next request to the account centre carries the sign-in.
TEST(Program, StartsSignedOutAndSignsInThroughTheLoginWindow) {
    forget_all_cookies();
    velkora_test::fake_forum forum;
    velkora_test::temporary_directory directory;
    write_settings(directory.path(), forum);
    app::program_options options;
    options.settings_directory = directory.path();
    // Real boxes: the program must not end while one is open and no window is shown yet.
    std::vector<QString> boxes;
    QTimer answer_boxes;
    QObject::connect(&answer_boxes, &QTimer::timeout, &answer_boxes, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->text());
            box->accept();
        }
    });
    answer_boxes.start(20);

    bool signed_in_on_page = false;
    QString caption;
    QElapsedTimer clock;
    clock.start();
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, &drive, [&] {
        app::main_window* main = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            main = main ? main : qobject_cast<app::main_window*>(widget);
        }
        const auto logins = login_windows();
        if (clock.elapsed() > browser_wait_ms) {
            ADD_FAILURE() << "the sign-in did not end";
            for (app::login_window* login : logins) {
                login->close();
            }
            if (main) {
                main->close();
            }
        } else if (logins.size() == 1 && logins[0]->clock().isActive() && !signed_in_on_page) {
            // The form has loaded: the login timer runs.
            signed_in_on_page = true;
            logins[0]->browser().page()->runJavaScript(
                QStringLiteral("document.querySelector('input[name=username]').value = 'tester';"
                               "document.forms[0].submit();"));
        } else if (main && main->isVisible() && logins.empty()) {
            caption = main->windowTitle();
            main->close();
        }
    });
    drive.start(20);
    EXPECT_EQ(app::program_entry(*qApp, options), 0);

    EXPECT_TRUE(signed_in_on_page);
    EXPECT_EQ(boxes,
              (std::vector<QString>{QStringLiteral("请先登录"), QStringLiteral("登录成功")}));
    EXPECT_EQ(caption, QStringLiteral("Velkora"));
    platform::set_requests_stopped(false);  // stopped when the program's window closed
    forum.server().clear_requests();
    const forum::login_state state = forum::check_login_state(forum.host());
    EXPECT_TRUE(state.logged_in);
    EXPECT_EQ(state.account_name, "tester");
    EXPECT_NE(
        forum.server().last_request().header("Cookie").find(forum.sign_in_cookie_name() + "="),
        std::string::npos);
    forget_all_cookies();
}

}  // namespace
