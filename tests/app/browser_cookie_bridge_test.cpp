// The login browser and the HTTP layer share one cookie store: both ways, from any thread, without
// echoes, and with the store's file as the one copy on disk.
#include "tests/support/fake_forum.h"
#include "tests/support/private_data_home.h"
#include "tests/support/test_files.h"

#include "app/browser_cookie_bridge.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cookie_store.h"
#include "tests/app/event_loop_wait.h"

namespace {

// Before the shared cookie store opens.
const auto& data_home = velkora_test::use_private_data_home();

constexpr int browser_wait_ms = 20000;

std::int64_t in_an_hour() {
    return static_cast<std::int64_t>(std::time(nullptr)) + 3600;
}

TEST(CookieForms, StoreAndBrowserFormsMatch) {
    struct form_case {
        const char* what;
        platform::cookie stored;
        QString browser_domain;  // as the browser reports it
        QString origin;
    };
    const std::vector<form_case> cases = {
        {"host only, session",
         {"127.0.0.1", false, "/", false, false, 0, "a", "1"},
         "127.0.0.1",
         "http://127.0.0.1/"},
        {"subdomains, lasting",
         {"example.com", true, "/bar", false, false, in_an_hour(), "b", "2"},
         ".example.com",
         "http://example.com/bar"},
        {"secure and script-proof",
         {"example.com", false, "/", true, true, in_an_hour(), "c", "x=y"},
         "example.com",
         "https://example.com/"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QNetworkCookie browser = app::to_browser_cookie(row.stored);
        // A host-only cookie gets its host from the origin; a domain would widen it.
        EXPECT_EQ(browser.domain(), row.stored.include_subdomains ? row.browser_domain : QString());
        EXPECT_EQ(app::cookie_origin(row.stored).toString(), row.origin);
        QNetworkCookie reported = browser;
        reported.setDomain(row.browser_domain);
        EXPECT_EQ(app::from_browser_cookie(reported), row.stored);
    }
}

class CookieBridge : public testing::Test {
  protected:
    void SetUp() override {
        for (platform::cookie c : store().list()) {
            c.expires = 1;
            store().add(c);
        }
        listener_ = store().add_listener([this](const platform::cookie& c, bool removed) {
            store_events_.push_back((removed ? "-" : "+") + c.name);
        });
    }
    void TearDown() override { store().remove_listener(listener_); }

    static platform::cookie_store& store() { return platform::shared_cookie_store(); }

    platform::cookie cookie_for_forum(std::string name, std::string value,
                                      std::int64_t expires = 0) const {
        return {"127.0.0.1", false, "/", false, false, expires, std::move(name), std::move(value)};
    }

    // Loads the account centre in a browser page and gives the Cookie header it sent.
    std::string cookies_the_browser_sends(app::browser_cookie_bridge& bridge) {
        QWebEnginePage page(&bridge.profile());
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        forum.server().clear_requests();
        page.load(QUrl(QString::fromStdString("http://" + forum.host() + "/center")));
        EXPECT_TRUE(loaded.wait(browser_wait_ms));
        return forum.server().last_request().header("Cookie");
    }

    // Runs a script in a page of the forum's host.
    void run_in_forum_page(app::browser_cookie_bridge& bridge, const QString& script) {
        QWebEnginePage page(&bridge.profile());
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(QString::fromStdString("http://" + forum.host() + "/center")));
        ASSERT_TRUE(loaded.wait(browser_wait_ms));
        bool done = false;
        page.runJavaScript(script, [&done](const QVariant&) { done = true; });
        ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return done; }, browser_wait_ms));
    }

    // The value of the cookie `name` in the store's file as it stands; "" when it holds none.
    static std::string value_in_file(const std::string& name) {
        const std::string text =
            velkora_test::read_whole_file(platform::user_data_directory() / "cookies.txt");
        const std::string field = "\t" + name + "\t";
        const std::size_t at = text.find(field);
        if (at == std::string::npos) {
            return {};
        }
        const std::size_t start = at + field.size();
        return text.substr(start, text.find('\n', start) - start);
    }

    bool store_holds(const std::string& name) const {
        for (const auto& c : store().list()) {
            if (c.name == name) {
                return true;
            }
        }
        return false;
    }

    velkora_test::fake_forum forum;
    std::vector<std::string> store_events_;
    int listener_ = 0;
};

TEST_F(CookieBridge, StoreCookiesReachTheBrowserFromAnyThread) {
    ASSERT_TRUE(store().add(cookie_for_forum("before", "b1")));
    app::browser_cookie_bridge bridge;
    // The browser starts with the first page that needs it, holding what the store has by then.
    ASSERT_TRUE(store().add(cookie_for_forum("between", "w1")));
    EXPECT_TRUE(bridge.profile().isOffTheRecord());
    QSignalSpy browser_added(bridge.profile().cookieStore(), &QWebEngineCookieStore::cookieAdded);

    // The HTTP layer tells the store's listeners on its worker threads.
    std::thread worker([this] { store().add(cookie_for_forum("after", "a1", in_an_hour())); });
    worker.join();

    const std::string sent = cookies_the_browser_sends(bridge);
    EXPECT_NE(sent.find("before=b1"), std::string::npos) << "loaded when the browser started";
    EXPECT_NE(sent.find("between=w1"), std::string::npos) << "loaded when the browser started";
    EXPECT_NE(sent.find("after=a1"), std::string::npos) << "added from a worker thread";

    platform::cookie gone = cookie_for_forum("before", "b1");
    gone.expires = 1;
    ASSERT_TRUE(store().add(gone));
    const std::string sent_after_removal = cookies_the_browser_sends(bridge);
    EXPECT_EQ(sent_after_removal.find("before="), std::string::npos);
    EXPECT_NE(sent_after_removal.find("after=a1"), std::string::npos);

    // The browser's echoes of what it was given go no further.
    velkora_test::run_events_for(300);
    EXPECT_EQ(store_events_,
              (std::vector<std::string>{"+before", "+between", "+after", "-before"}));
    EXPECT_EQ(browser_added.count(), 3);
}

TEST_F(CookieBridge, BrowserCookiesReachTheStoreAndItsFile) {
    app::browser_cookie_bridge bridge;
    run_in_forum_page(bridge, "document.cookie = 'from_page=p1; max-age=3600; path=/'");
    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return value_in_file("from_page") == "p1"; },
                                                 browser_wait_ms));

    // A store opened anew, as at the next start, reads it from the file.
    const platform::cookie_store restarted(platform::user_data_directory() / "cookies.txt");
    bool in_file = false;
    for (const auto& c : restarted.list()) {
        in_file |= c.name == "from_page" && c.value == "p1" && c.expires > std::time(nullptr);
    }
    EXPECT_TRUE(in_file);

    // Once the browser's changes have settled, a lasting cookie of a forum answer is written at
    // once.
    ASSERT_TRUE(store().add_from_response("http://" + forum.host(), "from_answer",
                                          "a1; Max-Age=3600; Path=/"));
    EXPECT_EQ(value_in_file("from_answer"), "a1");

    run_in_forum_page(bridge, "document.cookie = 'from_page=; max-age=0; path=/'");
    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return !store_holds("from_page"); },
                                                 browser_wait_ms));

    // One change each way, no bounce; the HTTP clients send nothing of it any more.
    velkora_test::run_events_for(300);
    EXPECT_EQ(store_events_,
              (std::vector<std::string>{"+from_page", "+from_answer", "-from_page"}));
    EXPECT_EQ(cookies_the_browser_sends(bridge).find("from_page"), std::string::npos);
}

TEST_F(CookieBridge, EveryVersionOfTheFileHoldsALastingCookieThatThePageRenews) {
    auto bridge = std::make_unique<app::browser_cookie_bridge>();
    run_in_forum_page(*bridge, "document.cookie = 'kept=k1; max-age=3600; path=/'");
    ASSERT_TRUE(velkora_test::wait_in_event_loop([] { return value_in_file("kept") == "k1"; },
                                                 browser_wait_ms));

    // The file as it stands once the bridge has passed on each change that the browser reports.
    std::vector<std::string> versions;
    QWebEngineCookieStore* browser = bridge->profile().cookieStore();
    const auto look = [&versions] { versions.push_back(value_in_file("kept")); };
    QObject::connect(browser, &QWebEngineCookieStore::cookieRemoved, bridge.get(), look);
    QObject::connect(browser, &QWebEngineCookieStore::cookieAdded, bridge.get(), look);
    run_in_forum_page(*bridge, "document.cookie = 'kept=k2; max-age=3600; path=/'");
    ASSERT_TRUE(velkora_test::wait_in_event_loop([] { return value_in_file("kept") == "k2"; },
                                                 browser_wait_ms));
    EXPECT_EQ(versions, (std::vector<std::string>{"k1", "k1"})) << "a removal, then an add";

    // A removal that stands is written all the same.
    run_in_forum_page(*bridge, "document.cookie = 'kept=; max-age=0; path=/'");
    EXPECT_TRUE(velkora_test::wait_in_event_loop([] { return value_in_file("kept").empty(); },
                                                 browser_wait_ms));

    // A change still settling when the bridge goes is written then.
    run_in_forum_page(*bridge, "document.cookie = 'last=l1; max-age=3600; path=/'");
    ASSERT_TRUE(
        velkora_test::wait_in_event_loop([&] { return store_holds("last"); }, browser_wait_ms));
    bridge.reset();
    EXPECT_EQ(value_in_file("last"), "l1");
}

TEST_F(CookieBridge, APageThatNeverStopsChangingACookieHoldsTheFileBackOnlyForAWhile) {
    app::browser_cookie_bridge bridge;
    QWebEnginePage page(&bridge.profile());
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(QString::fromStdString("http://" + forum.host() + "/center")));
    ASSERT_TRUE(loaded.wait(browser_wait_ms));

    // The file as it stands once the bridge has passed on each change that the browser reports.
    std::vector<std::string> versions;
    QWebEngineCookieStore* browser = bridge.profile().cookieStore();
    const auto look = [&versions] { versions.push_back(value_in_file("busy")); };
    QObject::connect(browser, &QWebEngineCookieStore::cookieRemoved, &bridge, look);
    QObject::connect(browser, &QWebEngineCookieStore::cookieAdded, &bridge, look);
    // The page's script renews the cookie every 100 ms, with a new value each time.
    int renewals = 0;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, &page, [&] {
        page.runJavaScript(
            QStringLiteral("document.cookie = 'busy=v%1; max-age=3600; path=/'").arg(++renewals));
    });
    script.start(100);

    ASSERT_TRUE(velkora_test::wait_in_event_loop([] { return !value_in_file("busy").empty(); },
                                                 browser_wait_ms))
        << "the file never got the cookie while the page went on changing it";
    // The page goes on renewing it; no version of the file since the first that held it lacks it.
    const std::size_t seen = versions.size();
    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return versions.size() >= seen + 6; },
                                                 browser_wait_ms));
    script.stop();
    const auto held = [](const std::string& v) { return !v.empty(); };
    EXPECT_TRUE(
        std::all_of(std::find_if(versions.begin(), versions.end(), held), versions.end(), held));
}

TEST_F(CookieBridge, EndlessRemovalsHoldTheFileBackOnceAndThenARenewalUnderWayIsWrittenWithItsAdd) {
    using namespace std::chrono;
    app::browser_cookie_bridge bridge;
    QWebEngineCookieStore* browser = bridge.profile().cookieStore();
    // A lasting cookie of the forum's host as the browser reports it; one expiry for all, so that
    // a removal names the very cookie that was added.
    const std::int64_t expires = in_an_hour();
    const auto reported = [this, expires](const std::string& name, const std::string& value) {
        QNetworkCookie c = app::to_browser_cookie(cookie_for_forum(name, value, expires));
        c.setDomain(QStringLiteral("127.0.0.1"));
        return c;
    };
    // Another cookie changes every 50 ms meanwhile, so that the changes never settle; `also` adds
    // the reports of each step.
    int other = 0;
    const auto change_the_other_until = [&](const std::function<bool()>& done,
                                            const std::function<void(int step)>& also = {}) {
        const auto give_up = steady_clock::now() + milliseconds(browser_wait_ms);
        while (!done() && steady_clock::now() < give_up) {
            emit browser->cookieAdded(reported("other", std::to_string(++other)));
            if (also) {
                also(other);
            }
            velkora_test::run_events_for(50);
        }
        return done();
    };

    // A page sets two lasting cookies, then every 300 ms sets another and deletes it 150 ms later:
    // a removal is always under way when the file is due.
    emit browser->cookieAdded(reported("renewed", "r1"));
    emit browser->cookieAdded(reported("gone", "g1"));
    const auto flicker = [&](int step) {
        const QNetworkCookie c = reported("flicker" + std::to_string(step / 6), "f");
        if (step % 6 == 0) {
            emit browser->cookieAdded(c);
        } else if (step % 6 == 3) {
            emit browser->cookieRemoved(c);
        }
    };
    ASSERT_TRUE(change_the_other_until([] { return value_in_file("renewed") == "r1"; }, flicker))
        << "the file waited for the removals to stop";
    // Once the last change is in the file, nothing is held back any more.
    ASSERT_TRUE(velkora_test::wait_in_event_loop(
        [&] { return value_in_file("other") == std::to_string(other); }, browser_wait_ms));

    // The next hold begins with a removal, so that a renewal is under way at every change of it: a
    // file still marked overdue from before would be written as soon as it is due. A renewal
    // begins shortly before that, a second after the removal, and ends after it.
    emit browser->cookieRemoved(reported("gone", "g1"));
    const auto start = steady_clock::now();
    change_the_other_until([&] { return steady_clock::now() - start >= 800ms; });
    emit browser->cookieRemoved(reported("renewed", "r1"));
    const auto removed_at = steady_clock::now();
    change_the_other_until([&] { return steady_clock::now() - removed_at >= 300ms; });
    const std::string before_the_add = value_in_file("renewed");
    // Only a removal without its add for half a second stands, and may be written.
    if (steady_clock::now() - removed_at < 500ms) {
        EXPECT_EQ(before_the_add, "r1") << "written in the middle of the renewal";
    }
    emit browser->cookieAdded(reported("renewed", "r2"));
    EXPECT_TRUE(change_the_other_until([&] { return value_in_file("renewed") == "r2"; }))
        << "the renewal is held back while the other cookie goes on changing";
    EXPECT_EQ(value_in_file("gone"), "");
}

TEST_F(CookieBridge, ReplacedValuesSettleOnTheLatest) {
    app::browser_cookie_bridge bridge;
    for (const char* value : {"v1", "v2", "v3"}) {
        ASSERT_TRUE(store().add(cookie_for_forum("changing", value)));
    }
    EXPECT_NE(cookies_the_browser_sends(bridge).find("changing=v3"), std::string::npos);
    // The browser's echoes of v1 and v2 arrive after v3 was handed over: they change nothing.
    velkora_test::run_events_for(300);
    EXPECT_EQ(store_events_, std::vector<std::string>(3, "+changing"));
    run_in_forum_page(bridge, "document.cookie = 'changing=v4; path=/'");
    ASSERT_TRUE(velkora_test::wait_in_event_loop(
        [&] {
            for (const auto& c : store().list()) {
                if (c.name == "changing") {
                    return c.value == "v4";
                }
            }
            return false;
        },
        browser_wait_ms));
    velkora_test::run_events_for(300);
    std::vector<std::string> values;
    for (const auto& c : store().list()) {
        if (c.name == "changing") {
            values.push_back(c.value);
        }
    }
    EXPECT_EQ(values, std::vector<std::string>{"v4"});
    EXPECT_NE(cookies_the_browser_sends(bridge).find("changing=v4"), std::string::npos);
}

TEST_F(CookieBridge, TheBrowserKeepsNothingOnDisk) {
    {
        app::browser_cookie_bridge bridge;
        run_in_forum_page(bridge, "document.cookie = 'kept=k1; max-age=3600; path=/'");
        ASSERT_TRUE(
            velkora_test::wait_in_event_loop([&] { return store_holds("kept"); }, browser_wait_ms));
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_home)) {
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), data_home).string());
        }
    }
    EXPECT_EQ(files, std::vector<std::string>{"velkora/cookies.txt"});
}

}  // namespace
