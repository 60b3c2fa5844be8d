// What the three HTTP clients share: one cookie store and one pool of connections.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/cookie_store.h"
#include "platform/hooks.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"
#include "web/http_fetch_text.h"
#include "web/page_access.h"
#include "web/timed_request.h"

namespace {

using velkora_test::http_test_server;
using velkora_test::response;

const auto& data_home = velkora_test::use_private_data_home();

TEST(HttpClients, ACookieSetInOneClientsResponseIsSentByTheOtherTwo) {
    http_test_server server;
    server.set_response("/simple", response::text(200, "s").with_header("Set-Cookie: by_simple=1"));
    server.set_response("/page", response::text(200, "p").with_header("Set-Cookie: by_page=2"));
    server.set_response("/timed", response::text(200, "t").with_header("Set-Cookie: by_timed=3"));
    server.set_response("/look", response::text(200, "l"));
    std::string url;

    web::http_fetch_text(server.url("/simple"));
    url = server.url("/look");
    web::网页_访问(url);
    EXPECT_NE(server.last_request().header("Cookie").find("by_simple=1"), std::string::npos);
    web::web_access_with_timeout(url);
    EXPECT_NE(server.last_request().header("Cookie").find("by_simple=1"), std::string::npos);

    url = server.url("/page");
    web::网页_访问(url);
    web::http_fetch_text(server.url("/look"));
    EXPECT_NE(server.last_request().header("Cookie").find("by_page=2"), std::string::npos);
    url = server.url("/look");
    web::web_access_with_timeout(url);
    EXPECT_NE(server.last_request().header("Cookie").find("by_page=2"), std::string::npos);

    url = server.url("/timed");
    web::web_access_with_timeout(url);
    web::http_fetch_text(server.url("/look"));
    EXPECT_NE(server.last_request().header("Cookie").find("by_timed=3"), std::string::npos);
    url = server.url("/look");
    web::网页_访问(url);
    EXPECT_NE(server.last_request().header("Cookie").find("by_timed=3"), std::string::npos);
}

// One host answers with a redirect to another, which sets a cookie: the cookie is the second
// host's only, whichever client followed the redirect.
TEST(HttpClients, ACookieSetAfterARedirectBelongsToTheHostThatSetItOnly) {
    using client = std::function<void(std::string url)>;
    const std::pair<const char*, client> clients[] = {
        {"simple", [](std::string url) { web::http_fetch_text(url); }},
        {"page access", [](std::string url) { web::网页_访问(url); }},
        {"time-limited", [](std::string url) { web::web_access_with_timeout(url); }},
    };
    for (const auto& [name, fetch] : clients) {
        SCOPED_TRACE(name);
        http_test_server first;   // 127.0.0.1
        http_test_server second;  // reached as localhost, a host of its own for the cookies
        const std::string second_url = "http://localhost:" + std::to_string(second.port());
        first.set_response("/go", response::redirect(302, second_url + "/set"));
        second.set_response(
            "/set", response::text(200, "set")
                        .with_header(std::string("Set-Cookie: sid_") + name[0] + "=secret"));
        first.set_response("/look", response::text(200, "first"));
        second.set_response("/look", response::text(200, "second"));

        fetch(first.url("/go"));
        ASSERT_EQ(second.request_count(), 1u);
        web::http_fetch_text(first.url("/look"));
        EXPECT_EQ(first.last_request().header("Cookie").find("secret"), std::string::npos);
        web::http_fetch_text(second_url + "/look");
        EXPECT_NE(second.last_request().header("Cookie").find("secret"), std::string::npos);
    }
}

// A response's cookies are filed under the host that sent the complete header block holding them,
// its host read as libcurl reads the address.
TEST(HttpClients, AResponsesCookiesAreFiledUnderTheHostThatSentTheirHeaderBlock) {
    http_test_server first;   // 127.0.0.1, where each row starts with a redirect
    http_test_server second;  // reached as localhost, a host of its own for the cookies
    std::unique_ptr<http_test_server> ipv6;
    try {
        ipv6 = std::make_unique<http_test_server>(velkora_test::ipv6_loopback{});
    } catch (const std::runtime_error&) {
        // The row that needs it is skipped.
    }
    response cut = response::text(200, "never").with_header("X-Partial: yes");
    cut.headers_cut = true;
    second.set_response("/cut", cut);

    struct filing_case {
        const char* name;
        std::string redirect_to;
        bool redirect_sets;  // the redirect sets the row's cookie, else its target does
        const char* host;    // where the cookie belongs
        http_test_server* target;
    };
    const std::string localhost = "localhost:" + std::to_string(second.port());
    const filing_case cases[] = {
        {"a user name in the address", "http://127.0.0.1:x@" + localhost + "/final", false,
         "localhost", &second},
        {"a target that breaks off inside its headers", "http://" + localhost + "/cut", true,
         "127.0.0.1", nullptr},
        {"an IPv6 address", ipv6 ? ipv6->url("/final") : "", false, "::1", ipv6.get()},
    };
    using client = std::function<void(std::string url)>;
    const std::pair<const char*, client> clients[] = {
        {"page access", [](std::string url) { web::网页_访问(url); }},
        {"time-limited", [](std::string url) { web::web_access_with_timeout(url); }},
        // Sending a cookie text of its own, the request leaves the store's cookies out, so only
        // the client files the response's cookies, by the address it reads itself.
        {"time-limited with a cookie text",
         [](std::string url) { web::web_access_with_timeout(url, 0, {}, {}, {}, "own=1"); }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.redirect_to.empty()) {
            GTEST_SKIP() << "no IPv6 loopback address here";
        }
        for (const auto& [name, fetch] : clients) {
            SCOPED_TRACE(name);
            const std::string cookie = "row" + std::to_string(++row);
            response redirect = response::redirect(302, c.redirect_to);
            if (c.redirect_sets) {
                redirect.with_header("Set-Cookie: " + cookie + "=1");
            }
            first.set_response("/go", redirect);
            if (c.target) {
                c.target->set_response(
                    "/final",
                    response::text(200, "set").with_header("Set-Cookie: " + cookie + "=1"));
            }
            fetch(first.url("/go"));

            std::set<std::string> filed_under;
            for (const auto& stored : platform::shared_cookie_store().list()) {
                if (stored.name == cookie) {
                    filed_under.insert(stored.domain);
                }
            }
            EXPECT_EQ(filed_under, std::set<std::string>{c.host});
        }
    }
}

TEST(HttpClients, FourSequentialRequestsOfTheThreeClientsUseOneConnection) {
    http_test_server server;
    server.set_response("/", response::text(200, "x"));
    std::string url = server.url("/");
    EXPECT_EQ(web::http_fetch_text(url), "x");
    EXPECT_EQ(web::网页_访问(url), "x");
    EXPECT_EQ(web::web_access_with_timeout(url), "x");
    EXPECT_EQ(web::fetch_page_text(url), "x");
    EXPECT_EQ(server.request_count(), 4u);
    EXPECT_EQ(server.connections_accepted(), 1);
}

// The server holds the answer back until the caller has processed its events six times while
// waiting for it, else for 10 s and then answers "too late": only a wait that lets the events go
// on gets the answer in time, however busy the machine.
TEST(HttpClients, ALongWaitForTheAnswerLetsTheEventsGoOn) {
    using clock = std::chrono::steady_clock;
    constexpr int events_awaited = 6;
    std::atomic<int> pumped = 0;
    http_test_server server([&](const velkora_test::recorded_request&) {
        const auto deadline = clock::now() + std::chrono::seconds(10);
        while (pumped < events_awaited && clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return response::text(200, pumped >= events_awaited ? "after the events" : "too late");
    });
    platform::set_event_pump([&] { ++pumped; });
    EXPECT_EQ(web::http_fetch_text(server.url("/slow")), "after the events");
    pumped = 0;
    EXPECT_EQ(web::fetch_page_text(server.url("/slow")), "after the events");
    platform::set_event_pump(nullptr);
}

TEST(HttpClients, AStallInTheMiddleOfTheBodyLetsTheEventsGoOn) {
    using clock = std::chrono::steady_clock;
    http_test_server server;
    response stalling = response().with_pattern_body(5000);
    stalling.stall_after = 1000;
    stalling.stall = std::chrono::milliseconds(1500);
    server.set_response("/stall", stalling);
    const std::string url = server.url("/stall");
    const std::pair<const char*, std::function<std::string()>> clients[] = {
        {"simple", [&] { return web::http_fetch_text(url); }},
        {"page access", [&] { return web::fetch_page_text(url); }},
        {"time-limited",
         [&] {
             std::string address = url;
             return web::web_access_with_timeout(address);
         }},
    };
    for (const auto& [name, fetch] : clients) {
        std::vector<clock::time_point> pumps{clock::now()};
        platform::set_event_pump([&] { pumps.push_back(clock::now()); });
        EXPECT_EQ(fetch().size(), 5000u) << name;
        pumps.push_back(clock::now());
        platform::set_event_pump(nullptr);
        std::chrono::nanoseconds longest{0};
        for (std::size_t i = 1; i < pumps.size(); ++i) {
            longest = std::max(longest, pumps[i] - pumps[i - 1]);
        }
        // Every 50 ms at most; a client that waited through the stall without its events would
        // leave a gap of nearly all of it. Half of it is room enough for a busy machine.
        EXPECT_LT(longest, stalling.stall / 2) << name;
    }
}

TEST(HttpClients, ACookieTextOfBlanksGoesOutOnACookieLineOfItsOwn) {
    http_test_server server;
    server.set_response("/c", response::text(200, "c"));
    std::string url = server.url("/c");
    const std::string tail = "Referer: " + url + "\r\nAccept-Language: zh-cn\r\nCookie:   \r\n\r\n";

    std::string headers;
    EXPECT_EQ(web::网页_访问(url, 0, {}, &headers, {}, "  "), "c");
    EXPECT_TRUE(server.last_request().raw.ends_with(tail)) << server.last_request().raw;
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, "  "), "c");
    EXPECT_TRUE(server.last_request().raw.ends_with(tail)) << server.last_request().raw;
}

TEST(HttpClients, AnAddressThatWouldBreakAHeaderLineIsNotSent) {
    http_test_server server;
    server.set_response("/x", response::text(200, "x"));
    // The port part is not read as a host or a path, but the address goes out as the Referer.
    std::string url = "http://" + server.host_port() + "\r\nX-Injected: yes/x";
    EXPECT_EQ(web::http_fetch_text(url), "");
    EXPECT_EQ(web::网页_访问(url), "");
    EXPECT_EQ(web::web_access_with_timeout(url), "");
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
