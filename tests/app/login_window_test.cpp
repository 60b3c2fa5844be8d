// The login window: its handlers fed with addresses, and the real browser signing in at the local
// forum service, at start and for another account.
#include "tests/support/fake_forum.h"
#include "tests/support/private_data_home.h"

#include "app/account_caption.h"
#include "app/login_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/browser_cookie_bridge.h"
#include "app/message_boxes.h"
#include "forum/login_state.h"
#include "platform/cookie_store.h"
#include "tests/app/event_loop_wait.h"
#include "ui_login_window.h"
#include "web/http_fetch_text.h"

namespace {

// Before the shared cookie store opens.
[[maybe_unused]] const auto& data_home = velkora_test::use_private_data_home();

constexpr int browser_wait_ms = 20000;

TEST(LoginAddresses, BuiltFromTheAccountHost) {
    struct address_case {
        const char* host;
        const char* scheme;
        const char* start;
        const char* form;
    };
    const std::vector<address_case> cases = {
        {"passport.baidu.com", "https",
         "https://passport.baidu.com/?login&u=http%3A%2F%2Fpassport.baidu.com%2Fcenter",
         "https://passport.baidu.com/v2/?login&fr=old&u=http%3A%2F%2Fpassport.baidu.com%2Fcenter"},
        // Scheme and host as the browser reports them, in lower case.
        {"Passport.Baidu.COM", "HTTPS",
         "https://passport.baidu.com/?login&u=http%3A%2F%2Fpassport.baidu.com%2Fcenter",
         "https://passport.baidu.com/v2/?login&fr=old&u=http%3A%2F%2Fpassport.baidu.com%2Fcenter"},
        {"127.0.0.1:8080", "http",
         "http://127.0.0.1:8080/?login&u=http%3A%2F%2F127.0.0.1%3A8080%2Fcenter",
         "http://127.0.0.1:8080/v2/?login&fr=old&u=http%3A%2F%2F127.0.0.1%3A8080%2Fcenter"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.host);
        const app::login_addresses addresses = app::make_login_addresses(row.host, row.scheme);
        EXPECT_EQ(addresses.start, row.start);
        EXPECT_EQ(addresses.form, row.form);
    }
    velkora_test::fake_forum forum;
    const app::login_addresses local = app::make_login_addresses(forum.host(), "http");
    EXPECT_EQ(local.start, forum.login_start_url());
    EXPECT_EQ(local.form, forum.login_form_url());
}

class LoginHandlers : public testing::Test {
  protected:
    LoginHandlers()
        : handlers(browser_address, form, timer,
                   {[this] { step("close"); }, [this] { step("show main window"); }}) {}
    void TearDown() override { app::message_boxes::takeRequests(); }

    // Each step notes whether a message box had been shown before it.
    void step(const std::string& what) {
        steps.push_back(what + (app::message_boxes::takeRequests().empty() ? "" : " after a box"));
    }

    const std::string form = "https://passport.example/v2/?login&fr=old&u=x";
    std::string browser_address = "left from an earlier opening";
    QTimer timer;
    std::vector<std::string> steps;
    app::login_handlers handlers;
};

TEST_F(LoginHandlers, TheTimerRunsOnlyOnceTheFormHasLoaded) {
    handlers.on_login_page_loaded("https://passport.example/?login&u=x");
    EXPECT_EQ(browser_address, "https://passport.example/?login&u=x");
    EXPECT_FALSE(timer.isActive());

    handlers.on_login_page_loaded(form);
    EXPECT_EQ(browser_address, form);
    ASSERT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 100);

    // Ticks on the form, and the form loading again, change nothing: the timer is not restarted.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // no tick can run meanwhile
    handlers.on_login_timer();
    handlers.on_login_page_loaded(form);
    handlers.on_login_timer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_LT(timer.remainingTime(), 90);
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(handlers.signed_in());
}

TEST_F(LoginHandlers, LeavingTheFormEndsTheSignInAtTheNextTick) {
    struct leave_case {
        const char* what;
        std::string next_address;
    };
    const std::vector<leave_case> cases = {
        {"another page", "http://passport.example/center"},
        {"the form's address in other letter case",
         "https://passport.example/V2/?login&fr=old&u=x"},
        {"a failed load", "about:blank"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        steps.clear();
        app::message_boxes::setNextAnswer(app::box::id_ok);
        handlers.on_login_page_loaded(form);
        handlers.on_login_page_loaded(row.next_address);
        EXPECT_TRUE(steps.empty()) << "nothing before the tick";
        handlers.on_login_timer();

        EXPECT_FALSE(timer.isActive());
        EXPECT_TRUE(handlers.signed_in());
        EXPECT_EQ(steps, (std::vector<std::string>{"close", "show main window"}));
        const auto boxes = app::message_boxes::takeRequests();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, QStringLiteral("登录成功"));
        EXPECT_EQ(boxes[0].title, QStringLiteral("信息："));
        EXPECT_EQ(boxes[0].style, app::box::ok);
    }
}

// The real browser against the local forum service, over plain http.
class LoginWindow : public testing::Test {
  protected:
    void SetUp() override {
        for (platform::cookie c : platform::shared_cookie_store().list()) {
            c.expires = 1;
            platform::shared_cookie_store().add(c);
        }
        site.account_host = forum.host();
        site.login_scheme = "http";
        bridge = std::make_unique<app::browser_cookie_bridge>();
        main_window.setWindowTitle(QStringLiteral("Velkora"));
        caption = std::make_unique<app::account_caption>(main_window, site.account_host);
    }
    void TearDown() override {
        // A window that a failed test left open must not outlive the profile.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<app::login_window*>(window)) {
                delete window;
            }
        }
        app::message_boxes::takeRequests();
        velkora_test::run_events_for(0);  // windows closed by the test go before the bridge
        bridge.reset();
    }

    std::string centre() const { return "http://" + forum.host() + "/center"; }

    bool at_form() const { return browser_address == forum.login_form_url(); }

    static void sign_in_on_page(app::login_window& window, const char* name) {
        window.browser().page()->runJavaScript(
            QStringLiteral("document.querySelector('input[name=username]').value = '%1';"
                           "document.forms[0].submit();")
                .arg(QLatin1String(name)));
    }

    // Calls `step` every 20 ms, also while a modal window runs, until it returns true or the
    // returned timer goes. A step that never gets there fails the test and closes the modal
    // windows, so that nothing hangs.
    [[nodiscard]] static std::unique_ptr<QTimer> drive(std::function<bool()> step) {
        auto timer = std::make_unique<QTimer>();
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QTimer* raw = timer.get();
        QObject::connect(raw, &QTimer::timeout, raw, [raw, step, clock] {
            if (clock->elapsed() > browser_wait_ms) {
                ADD_FAILURE() << "the awaited window state never came";
                raw->stop();
                while (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->close();
                }
            } else if (step()) {
                raw->stop();
            }
        });
        timer->start(20);
        return timer;
    }

    // True once the caption refresh that follows the login window has set `caption`.
    bool caption_becomes(const QString& caption) {
        return velkora_test::wait_in_event_loop(
            [&] { return main_window.windowTitle() == caption; }, browser_wait_ms);
    }

    velkora_test::fake_forum forum;
    app::site_settings site;
    std::unique_ptr<app::browser_cookie_bridge> bridge;
    std::string browser_address;
    QWidget main_window;
    // The caption that the refresh after a login window sets: it lives as long as the window
    // whose connection refreshes it, also when a test's wait for it failed.
    std::unique_ptr<app::account_caption> caption;
};

TEST_F(LoginWindow, HasItsUnits) {
    app::login_window window(browser_address, app::make_login_addresses(forum.host(), "http"),
                             bridge->profile(), [] {});
    EXPECT_EQ(window.windowTitle(), QString());
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.units().编辑框1->geometry(), QRect(592, 360, 80, 20));
    EXPECT_EQ(window.units().编辑框1->text(), QString());
    EXPECT_EQ(window.browser().objectName(), QStringLiteral("超文本浏览框1"));
    EXPECT_EQ(window.browser().geometry(), QRect(-264, -48, 840, 464));
    // The browser covers the whole client area.
    EXPECT_TRUE(window.browser().geometry().contains(window.rect()));
    EXPECT_EQ(window.findChild<QTimer*>(QStringLiteral("时钟1")), &window.clock());
    EXPECT_FALSE(window.clock().isActive());
    // The engine is let finish its first page before the window goes: tearing a page down in
    // the middle of its first navigation has hung the engine under the sanitizers.
    EXPECT_TRUE(velkora_test::wait_in_event_loop([&] { return !browser_address.empty(); },
                                                 browser_wait_ms));
}

TEST_F(LoginWindow, TheLocalLoginFormLiesInThePartOfThePageTheWindowShows) {
    QPointer<app::login_window> window =
        app::open_login_window(browser_address, site, bridge->profile(), main_window);
    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return at_form(); }, browser_wait_ms));
    // The window shows the page from the browser's offset on, over its client area.
    const QRect shown = window->rect().translated(-window->browser().geometry().topLeft());

    QVariantList fields;
    bool measured = false;
    window->browser().page()->runJavaScript(
        QStringLiteral("Array.from(document.querySelectorAll('input, button')).map(e => {"
                       "  const r = e.getBoundingClientRect();"
                       "  return [r.left, r.top, r.width, r.height]; })"),
        [&](const QVariant& result) {
            fields = result.toList();
            measured = true;
        });
    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return measured; }, browser_wait_ms));
    ASSERT_EQ(fields.size(), 3);  // user name, password, the button
    for (const QVariant& field : fields) {
        const QVariantList r = field.toList();
        ASSERT_EQ(r.size(), 4);
        const QRectF box(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble());
        EXPECT_FALSE(box.isEmpty());
        EXPECT_TRUE(QRectF(shown).contains(box))
            << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    }
}

TEST_F(LoginWindow, SigningInAtStartClosesTheWindowAndShowsTheMainWindow) {
    QPointer<app::login_window> window =
        app::open_login_window(browser_address, site, bridge->profile(), main_window);
    ASSERT_TRUE(window->isVisible());
    EXPECT_FALSE(main_window.isVisible());
    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return at_form(); }, browser_wait_ms));
    EXPECT_TRUE(window->clock().isActive());

    QElapsedTimer clock;
    clock.start();
    qint64 next_page_loaded = -1;
    qint64 window_closed = -1;
    QObject::connect(&window->browser(), &QWebEngineView::loadFinished, &window->browser(),
                     [&] { next_page_loaded = clock.elapsed(); });
    QObject::connect(window, &QDialog::finished, window, [&] { window_closed = clock.elapsed(); });
    int ticks_after_next_page = 0;
    QObject::connect(&window->clock(), &QTimer::timeout, window,
                     [&] { ticks_after_next_page += next_page_loaded >= 0 ? 1 : 0; });

    // The box is a real one: the window closes while it is open, with the main window shown,
    // and is deleted only after the handler that shows the box has returned.
    QString box_text;
    QString box_title;
    bool main_shown_under_box = false;
    bool window_kept_under_box = false;
    const auto driver = drive([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || window_closed < 0) {
            return false;
        }
        box_text = box->text();
        box_title = box->windowTitle();
        main_shown_under_box = main_window.isVisible();
        window_kept_under_box = !window.isNull() && !window->isVisible();
        box->accept();
        return true;
    });
    sign_in_on_page(*window, "tester");

    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return window.isNull(); }, browser_wait_ms));
    EXPECT_EQ(browser_address, centre());
    ASSERT_GE(next_page_loaded, 0);
    EXPECT_GE(window_closed, next_page_loaded);
    // The first tick of the 100 ms timer after the next page ends the sign-in; the time allows
    // for a loaded machine.
    EXPECT_EQ(ticks_after_next_page, 1);
    EXPECT_LT(window_closed - next_page_loaded, 3000);
    EXPECT_TRUE(main_shown_under_box);
    EXPECT_TRUE(window_kept_under_box);
    EXPECT_EQ(box_text, QStringLiteral("登录成功"));
    EXPECT_EQ(box_title, QStringLiteral("信息："));
    EXPECT_TRUE(main_window.isVisible());
    EXPECT_EQ(main_window.windowTitle(), QStringLiteral("Velkora"));

    // The next request of the simple client carries the sign-in.
    forum.server().clear_requests();
    const forum::login_state state = forum::read_login_state(web::http_fetch_text(centre()));
    EXPECT_TRUE(state.logged_in);
    EXPECT_EQ(state.account_name, "tester");
    EXPECT_NE(
        forum.server().last_request().header("Cookie").find(forum.sign_in_cookie_name() + "="),
        std::string::npos);
}

TEST_F(LoginWindow, ClosedBeforeSigningInAtStartShowsTheMainWindowSignedOut) {
    main_window.setWindowTitle(QStringLiteral("登录账号："));
    QPointer<app::login_window> window =
        app::open_login_window(browser_address, site, bridge->profile(), main_window);
    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return at_form(); }, browser_wait_ms));
    // Pressed while the event loop runs, as a user would.
    QTimer::singleShot(0, window, [&] { QTest::keyClick(window.data(), Qt::Key_Escape); });

    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return window.isNull(); }, browser_wait_ms));
    EXPECT_TRUE(main_window.isVisible());
    EXPECT_EQ(main_window.windowTitle(), QStringLiteral("Velkora"));
    EXPECT_TRUE(app::message_boxes::takeRequests().empty());
    EXPECT_FALSE(forum::read_login_state(web::http_fetch_text(centre())).logged_in);
}

TEST_F(LoginWindow, EscClosesTheWindowWithTheFocusInThePage) {
    // A click into the page gives the browser the focus, and with it the keys; then Esc.
    auto click_into_page_then_escape = [](app::login_window& window) {
        QApplication::setActiveWindow(&window);  // no window manager under the test display
        QWidget* page = window.browser().focusProxy();
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier,
                          page->mapFrom(&window, window.rect().center()));
        EXPECT_TRUE(velkora_test::wait_in_event_loop(
            [page] { return QApplication::focusWidget() == page; }, browser_wait_ms));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };

    {
        SCOPED_TRACE("at start");
        QPointer<app::login_window> window =
            app::open_login_window(browser_address, site, bridge->profile(), main_window);
        ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return at_form(); }, browser_wait_ms));
        QTimer::singleShot(0, window, [&] { click_into_page_then_escape(*window); });
        ASSERT_TRUE(
            velkora_test::wait_in_event_loop([&] { return window.isNull(); }, browser_wait_ms));
        EXPECT_TRUE(main_window.isVisible());
        EXPECT_EQ(main_window.windowTitle(), QStringLiteral("Velkora"));
        EXPECT_TRUE(app::message_boxes::takeRequests().empty());
    }
    {
        SCOPED_TRACE("for another account");
        platform::shared_cookie_store().add({"127.0.0.1", false, "/", false, false, 0,
                                             forum.sign_in_cookie_name(), forum.sign_in("first")});
        QElapsedTimer clock;
        qint64 escape_pressed = -1;
        qint64 window_closed = -1;
        const auto driver = drive([&] {
            auto* window = qobject_cast<app::login_window*>(QApplication::activeModalWidget());
            if (!window || !at_form()) {
                return false;
            }
            QObject::connect(window, &QDialog::finished, window,
                             [&] { window_closed = clock.elapsed(); });
            clock.start();
            click_into_page_then_escape(*window);
            escape_pressed = clock.elapsed();
            return true;
        });
        app::login_another_account(browser_address, site, bridge->profile(), main_window,
                                   [this] { caption->refresh(); });
        EXPECT_TRUE(caption_becomes(QStringLiteral("登录账号：first")));

        ASSERT_GE(escape_pressed, 0);
        ASSERT_GE(window_closed, 0);
        EXPECT_LT(window_closed - escape_pressed, 3000);  // closed by the key, not by the driver
        EXPECT_TRUE(app::message_boxes::takeRequests().empty());
    }
}

TEST_F(LoginWindow, AnotherAccountOpensModalThenRefreshesTheCaption) {
    struct modal_case {
        const char* what;
        const char* sign_in_as;  // nullptr: the user closes the window
        QString caption;
    };
    const std::vector<modal_case> cases = {
        {"signed in as another account", "second", QStringLiteral("登录账号：second")},
        {"closed by hand", nullptr, QStringLiteral("登录账号：first")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        platform::shared_cookie_store().add({"127.0.0.1", false, "/", false, false, 0,
                                             forum.sign_in_cookie_name(), forum.sign_in("first")});
        main_window.show();
        app::message_boxes::setNextAnswer(app::box::id_ok);
        bool was_modal = false;
        bool acted = false;
        // Acts on the form once, then waits until the window has gone.
        const auto driver = drive([&] {
            auto* window = qobject_cast<app::login_window*>(QApplication::activeModalWidget());
            if (acted) {
                return window == nullptr;
            }
            if (!window || !at_form()) {
                return false;
            }
            was_modal = true;
            acted = true;
            if (row.sign_in_as) {
                sign_in_on_page(*window, row.sign_in_as);
            } else {
                QTest::keyClick(window, Qt::Key_Escape);
            }
            return false;
        });
        app::login_another_account(browser_address, site, bridge->profile(), main_window,
                                   [this] { caption->refresh(); });
        EXPECT_TRUE(caption_becomes(row.caption));

        EXPECT_TRUE(was_modal);
        EXPECT_EQ(app::message_boxes::takeRequests().size(), row.sign_in_as ? 1u : 0u);
        EXPECT_TRUE(main_window.isVisible());
    }
}

}  // namespace
