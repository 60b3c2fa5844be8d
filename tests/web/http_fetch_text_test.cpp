#include "web/http_fetch_text.h"

#include <gtest/gtest.h>

#include "platform/hooks.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_use.h"
#include "tests/support/private_data_home.h"

namespace {

using velkora_test::http_test_server;
using velkora_test::response;

const auto& data_home = velkora_test::use_private_data_home();

const std::string agent_line = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";
const std::string accept_line =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

class HttpFetchText : public ::testing::Test {
  protected:
    http_test_server server;
    std::string host_line = "Host: " + server.host_port() + "\r\n";
};

TEST_F(HttpFetchText, PlainGetSendsExactlyTheThreeLinesItAdds) {
    server.set_response("/center", response::text(200, "page"));
    const std::string url = server.url("/center");
    std::string headers;
    EXPECT_EQ(web::http_fetch_text(url, "", std::nullopt, &headers), "page");
    const std::string added = accept_line + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n";
    EXPECT_EQ(headers, added);
    EXPECT_EQ(server.last_request().raw,
              "GET /center HTTP/1.1\r\n" + host_line + agent_line + added + "\r\n");
    EXPECT_EQ(web::http_fetch_text(url), "page");
    EXPECT_EQ(server.last_request().raw,
              "GET /center HTTP/1.1\r\n" + host_line + agent_line + added + "\r\n");
}

TEST_F(HttpFetchText, ReplyPostSendsTheFormWithTypeAndLength) {
    const std::string url = server.url("/f/commit/post/add");
    const std::string form = "kw=%C4%E3&ie=utf-8";
    std::string headers;
    web::http_fetch_text(url, "POST", std::nullopt, &headers, form);
    const std::string sent = accept_line + "Referer: " + url +
                             "\r\nAccept-Language: zh-cn\r\nContent-Type: "
                             "application/x-www-form-urlencoded\r\nContent-Length: 18\r\n";
    EXPECT_EQ(headers, sent);
    EXPECT_EQ(server.last_request().raw, "POST /f/commit/post/add HTTP/1.1\r\n" + host_line +
                                             agent_line + sent + "\r\n" + form);

    // The body ends at its first NUL.
    web::http_fetch_text(url, "POST", std::nullopt, nullptr, std::string("a=1\0b=2", 7));
    EXPECT_EQ(server.last_request().body, "a=1");
    EXPECT_EQ(server.last_request().header("Content-Length"), "3");
}

TEST_F(HttpFetchText, AReplyIsPostedOnceWhenItsWarmConnectionDiesAfterTheServerReadIt) {
    server.set_response("/tbs", response::text(200, "token"));
    response dropped;
    dropped.drop = true;
    server.set_response("/f/commit/post/add", dropped);
    const std::string url = server.url("/f/commit/post/add");

    EXPECT_EQ(web::http_fetch_text(server.url("/tbs")), "token");  // warms the connection
    EXPECT_EQ(web::http_fetch_text(url, "POST", std::nullopt, nullptr, "content=reply"), "");
    std::vector<int> post_connections;
    for (const auto& request : server.requests()) {
        if (request.method == "POST") {
            post_connections.push_back(request.connection);
        }
    }
    // Once, and over the warm connection.
    EXPECT_EQ(post_connections, std::vector<int>{1});
}

// The letter case of the method changes nothing of what goes out, also after a redirect that
// turns the POST into a GET.
TEST_F(HttpFetchText, OnlyAPostInAnyLetterCaseIsAPost) {
    server.set_response("/moved", response::redirect(302, "/m"));
    const std::pair<std::string, std::string> cases[] = {
        {"POST", "POST"}, {"post", "POST"}, {"Post", "POST"}, {"get", "GET"},
        {"", "GET"},      {"PUT", "GET"},   {"POSTS", "GET"}};
    for (const auto& [method, verb] : cases) {
        web::http_fetch_text(server.url("/m"), method, std::nullopt, nullptr, "x=1");
        EXPECT_EQ(server.last_request().method, verb) << method;
        EXPECT_EQ(server.last_request().body, verb == "GET" ? "" : "x=1") << method;

        web::http_fetch_text(server.url("/moved"), method, std::nullopt, nullptr, "x=1");
        const auto redirected = server.last_request();
        EXPECT_EQ(redirected.path(), "/m") << method;
        EXPECT_EQ(redirected.method + " " + redirected.body, "GET ") << method;
    }
}

TEST_F(HttpFetchText, CompletesTheCallersHeaderTextByItsOwnRules) {
    struct header_case {
        std::string method;
        std::string given;
        std::string post_data;
        std::string completed;  // with R standing for the Referer line
    };
    const std::string url = server.url("/h");
    const std::string referer = "Referer: " + url + "\r\n";
    const std::string language = "Accept-Language: zh-cn\r\n";
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    const header_case cases[] = {
        {"", "accept: */*\r\n", "", "accept: */*\r\n" + referer + language},
        {"", "X-Referer: a\r\n", "", "X-Referer: a\r\n" + accept_line + language},
        {"", "X-Last: 1", "", "X-Last: 1" + accept_line + referer + language},
        {"", "", "not sent", accept_line + referer + language},
        {"POST", "", "", accept_line + referer + language},
        {"POST", "Content-Type: text/plain\r\n", "a=b",
         "Content-Type: text/plain\r\n" + accept_line + referer + language + form +
             "Content-Length: 3\r\n"},
    };
    for (const auto& c : cases) {
        std::string headers = c.given;
        web::http_fetch_text(url, c.method, std::nullopt, &headers, c.post_data);
        EXPECT_EQ(headers, c.completed) << c.given;
        EXPECT_EQ(server.last_request().body, c.method == "POST" ? c.post_data : "");
    }
    // What leaves the program for the merged last line and for an empty POST.
    const auto requests = server.requests();
    EXPECT_NE(requests[2].raw.find("X-Last: 1Accept: image/gif"), std::string::npos);
    EXPECT_EQ(requests[4].header("Content-Length"), "0");
    EXPECT_FALSE(requests[4].has_header("Content-Type"));
}

TEST_F(HttpFetchText, ReturnsErrorPagesRedirectedPagesAndBodiesCutAtNul) {
    http_test_server other;
    server.set_response("/missing", response::text(404, "no such page"));
    server.set_response("/moved", response::redirect(302, other.url("/there")));
    other.set_response("/there", response::text(200, "moved here"));
    server.set_response("/nul", response::text(200, std::string("before\0after", 12)));
    EXPECT_EQ(web::http_fetch_text(server.url("/missing")), "no such page");
    EXPECT_EQ(web::http_fetch_text(server.url("/moved")), "moved here");
    EXPECT_EQ(web::http_fetch_text(server.url("/nul")), "before");
}

TEST_F(HttpFetchText, ProcessesEventsBeforeEveryPieceOf512Bytes) {
    server.set_response("/big", response().with_pattern_body(100 * 1024));
    int pumped = 0;
    platform::set_event_pump([&] { ++pumped; });
    const std::string body = web::http_fetch_text(server.url("/big"));
    platform::set_event_pump(nullptr);
    ASSERT_EQ(body.size(), 100u * 1024);
    EXPECT_EQ(body[777], velkora_test::pattern_byte(777));
    // One before each read of at most 512 bytes and before the read that finds the end; a read
    // may give less as the body arrives, and a long wait for it processes events as well.
    EXPECT_GE(pumped, 100 * 1024 / 512 + 1);
}

TEST_F(HttpFetchText, GivesTheRawResponseHeadersOrBlanksWhenTheyNeed1024Bytes) {
    server.set_response("/small", response::text(200, "s").with_header("X-Note: n"));
    server.set_response("/large", response::text(200, "l").padded_headers_to(1100));
    std::string raw = "untouched";
    EXPECT_EQ(web::http_fetch_text(server.url("/small"), "", std::nullopt, nullptr, "", &raw), "s");
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(raw.find("\r\nX-Note: n\r\n"), std::string::npos);
    EXPECT_EQ(web::http_fetch_text(server.url("/large"), "", std::nullopt, nullptr, "", &raw), "l");
    EXPECT_EQ(raw, std::string(1024, ' '));
}

TEST_F(HttpFetchText, GoesThroughAProxyWhenOneIsGiven) {
    http_test_server proxy;
    proxy.set_response("/via", response::text(200, "from proxy"));
    EXPECT_EQ(web::http_fetch_text("http://forum.example/via", "", proxy.host_port()),
              "from proxy");
    EXPECT_EQ(proxy.last_request().target, "http://forum.example/via");
    EXPECT_EQ(proxy.last_request().header("Referer"), "http://forum.example/via");
    // A proxy given but empty names no proxy server: the request goes out directly.
    server.set_response("/d", response::text(200, "direct"));
    EXPECT_EQ(web::http_fetch_text(server.url("/d"), "", std::string()), "direct");
}

TEST_F(HttpFetchText, RefusesWhatCannotBeSentAndLeavesTheCallersTextsAlone) {
    for (const std::string& url :
         {server.url("/a b"), server.url("/a\r\nX-Injected: 1"), std::string("http:///x")}) {
        std::string headers = "X: 1\r\n";
        std::string raw = "before";
        EXPECT_EQ(web::http_fetch_text(url, "", std::nullopt, &headers, "", &raw), "") << url;
        EXPECT_EQ(headers, "X: 1\r\n");
        EXPECT_EQ(raw, "before");
    }
    // An https address names a server "https" on port 80 to this plain-HTTP client.
    EXPECT_EQ(web::http_fetch_text("https://" + server.host_port() + "/s"), "");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpFetchText, ReadsA50MegabyteBodyWholeWithinThreeTimesItsSize) {
    constexpr std::size_t size = 50u << 20;
    server.set_response("/huge", response().with_pattern_body(size));
    const long before = velkora_test::resident_kb();
    const std::string body = web::http_fetch_text(server.url("/huge"));
    const long peak = velkora_test::peak_resident_kb();
    ASSERT_EQ(body.size(), size);
    for (std::size_t i = 0; i < size; i += 1 << 20) {
        ASSERT_EQ(body[i], velkora_test::pattern_byte(i));
    }
    if (velkora_test::memory_figures_meaningful) {
        EXPECT_LT(peak - before, static_cast<long>(3 * size / 1024));
    }
}

}  // namespace
