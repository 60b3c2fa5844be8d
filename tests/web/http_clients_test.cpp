// What the three HTTP clients share: one cookie store and one pool of connections.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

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

TEST(HttpClients, ALongWaitForTheAnswerLetsTheEventsGoOn) {
    http_test_server server;
    response slow = response::text(200, "late");
    slow.delay_before_headers = std::chrono::milliseconds(400);
    server.set_response("/slow", slow);
    int pumped = 0;
    platform::set_event_pump([&] { ++pumped; });

    EXPECT_EQ(web::http_fetch_text(server.url("/slow")), "late");
    EXPECT_GT(pumped, 5);

    pumped = 0;
    EXPECT_EQ(web::fetch_page_text(server.url("/slow")), "late");
    EXPECT_GT(pumped, 5);
    platform::set_event_pump(nullptr);
}

TEST(HttpClients, AStallInTheMiddleOfTheBodyLetsTheEventsGoOn) {
    using clock = std::chrono::steady_clock;
    http_test_server server;
    response stalling = response().with_pattern_body(5000);
    stalling.stall_after = 1000;
    stalling.stall = std::chrono::milliseconds(600);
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
        // Every 50 ms at most; the margin is for a busy machine.
        EXPECT_LT(longest, std::chrono::milliseconds(300)) << name;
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
