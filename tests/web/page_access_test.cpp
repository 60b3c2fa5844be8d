/*
 * Drives web::网页_访问 against local HTTP test servers and checks both sides of each exchange: the
 * request the server recorded, and what the call hands back as body, as the header block written
 * through its fourth argument and as the raw response written through its eighth. Each test gets
 * its own server from the fixture. Platform hooks for message boxes, window listing and event
 * pumping are replaced by lambdas around a call and cleared with nullptr afterwards. The cookie
 * test listens on the shared cookie store and removes its listener before asserting.
 */
#include "web/page_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/cookie_store.h"
#include "platform/hooks.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"
#include "web/code_pages.h"

namespace {

using velkora_test::http_test_server;
using velkora_test::response;

const auto& data_home = velkora_test::use_private_data_home();

// Sent right after the Host line but, unlike the Accept, Referer and Accept-Language lines, not
// written into the header block returned to the caller.
const std::string agent_line = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";
const std::string accept_line =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
const std::string language_line = "Accept-Language: zh-cn\r\n";

class PageAccess : public ::testing::Test {
  protected:
    http_test_server server;
    std::string url_of(std::string_view target) { return server.url(target); }
};

TEST_F(PageAccess, RefusesAnUnknownAccessMethodInAnOwnedMessageBox) {
    struct shown {
        std::uintptr_t owner;
        std::string message;
        std::string title;
        int style;
    };
    std::vector<shown> boxes;
    platform::set_message_box_service(
        [&](std::uintptr_t owner, const std::string& message, const std::string& title, int style) {
            boxes.push_back({owner, message, title, style});
            return 1;
        });
    // The lister reports one top-level window belonging to this process, numbered 42, and the
    // refusal box is expected to be owned by it.
    platform::set_window_lister([] {
        return std::vector<platform::top_level_window>{
            {42, static_cast<std::uint32_t>(::getpid()), 1, true, "tool", "Main"}};
    });
    // The blanks around the address are trimmed even on a refused call, but no scheme is added,
    // and the header and raw-response strings keep their earlier contents.
    std::string url = " 127.0.0.1:1/x ";
    std::string headers = "X: 1\r\n";
    std::string raw = "before";
    EXPECT_EQ(web::网页_访问(url, 2, {}, &headers, {}, {}, 0, &raw), "");
    platform::set_message_box_service(nullptr);
    platform::set_window_lister(nullptr);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, 42u);
    EXPECT_EQ(boxes[0].message,
              web::utf8_text_to_gbk("【网页_访问】命令的第二个【访问方式】参数有误,请返回修改"));
    EXPECT_EQ(boxes[0].title, web::utf8_text_to_gbk("友情提醒"));
    EXPECT_EQ(boxes[0].style, 64);
    EXPECT_EQ(url, "127.0.0.1:1/x");
    EXPECT_EQ(headers, "X: 1\r\n");
    EXPECT_EQ(raw, "before");
}

TEST_F(PageAccess, GetsAndPostsWithTheLinesItAddsAndTheCookieLineLast) {
    server.set_response("/page", response::text(200, "body"));
    std::string url = url_of("/page");
    std::string headers;
    EXPECT_EQ(web::网页_访问(url, 0, {}, &headers), "body");
    const std::string referer = "Referer: " + url + "\r\n";
    // The returned block holds the lines the call added, the Referer being the address itself;
    // with no cookie text it ends after Accept-Language with no empty line.
    EXPECT_EQ(headers, accept_line + referer + language_line);
    EXPECT_EQ(server.last_request().raw, "GET /page HTTP/1.1\r\nHost: " + server.host_port() +
                                             "\r\n" + agent_line + headers + "\r\n");

    headers.clear();
    // The post data stops at its zero byte, so only "k=v" is sent and Content-Length is 3.
    web::网页_访问(url, 1, {}, &headers, std::string("k=v\0tail", 8), "a=1; b=2");
    // In the returned block Content-Length comes before Cookie and an empty line closes it,
    // whereas on the wire Cookie precedes Content-Length.
    const std::string posted = accept_line + referer + language_line +
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: 3\r\nCookie: a=1; b=2\r\n\r\n";
    EXPECT_EQ(headers, posted);
    EXPECT_EQ(server.last_request().raw,
              "POST /page HTTP/1.1\r\nHost: " + server.host_port() + "\r\n" + agent_line +
                  accept_line + referer + language_line +
                  "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1; b=2\r\n"
                  "Content-Length: 3\r\n\r\nk=v");

    // A GET sends no body; a cookie text of one blank still gets its line; a POST without data
    // gets no Content lines.
    headers.clear();
    web::网页_访问(url, 0, {}, &headers, "ignored", " ");
    EXPECT_EQ(headers, accept_line + referer + language_line + "Cookie:  \r\n\r\n");
    EXPECT_EQ(server.last_request().body, "");
    headers.clear();
    web::网页_访问(url, 1, {}, &headers);
    EXPECT_EQ(headers, accept_line + referer + language_line);
    EXPECT_EQ(server.last_request().method, "POST");
}

TEST_F(PageAccess, TrimsTheUrlAndPutsHttpInFrontWhereItHasNoScheme) {
    server.set_response("/x", response::text(200, "x"));
    const std::string full_width_space = "\xA1\xA1";
    std::string url = "  " + full_width_space + server.host_port() + "/x " + full_width_space;
    std::string headers;
    EXPECT_EQ(web::网页_访问(url, 0, {}, &headers), "x");
    EXPECT_EQ(url, "http://" + server.host_port() + "/x");
    EXPECT_EQ(server.last_request().header("Referer"), url);

    // The scheme test is exact: a capital one gets another scheme in front.
    url = "HTTP://" + server.host_port() + "/x";
    web::网页_访问(url);
    EXPECT_EQ(url, "http://HTTP://" + server.host_port() + "/x");
    // An https address goes over TLS, which this plain server does not speak.
    url = "https://" + server.host_port() + "/x";
    EXPECT_EQ(web::网页_访问(url), "");
    EXPECT_EQ(url, "https://" + server.host_port() + "/x");
    // Neither the doubled-scheme address nor the TLS attempt was recorded as a request, so the
    // count stays at the first call's one.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(PageAccess, UsesAProxyUnlessItIsBlank) {
    http_test_server proxy;
    proxy.set_response("/via", response::text(200, "proxied"));
    std::string url = "forum.example/via";
    EXPECT_EQ(web::网页_访问(url, 0, proxy.host_port()), "proxied");
    EXPECT_EQ(proxy.last_request().target, "http://forum.example/via");
    server.set_response("/d", response::text(200, "direct"));
    url = url_of("/d");
    // A proxy text made only of ASCII and full-width blanks counts as no proxy, so the call goes
    // straight to the server.
    EXPECT_EQ(web::网页_访问(url, 0, " \xA1\xA1 "), "direct");
}

TEST_F(PageAccess, RegistersEveryResponseCookieForTheHostInHeaderOrder) {
    server.set_response("/dir/set", response::text(200, "set")
                                        .with_header("Set-Cookie: one=1")
                                        .with_header("Set-Cookie: two=2; path=/dir")
                                        .with_header("set-cookie: three=3"));
    std::vector<std::string> registered;
    auto& store = platform::shared_cookie_store();
    const int id = store.add_listener([&](const platform::cookie& c, bool removed) {
        if (!removed && c.path == "/") {
            registered.push_back(c.name);
        }
    });
    std::string url = url_of("/dir/set");
    std::string raw;
    web::网页_访问(url, 0, {}, nullptr, {}, {}, 0, &raw);
    store.remove_listener(id);
    // The raw response keeps the header's lower-case spelling, yet three was registered, so
    // Set-Cookie lines are recognised whatever their case.
    EXPECT_NE(raw.find("\r\nset-cookie: three=3\r\n"), std::string::npos);
    // The layer kept all three under the request's directory; the client added one and three
    // under "http://" + host, whose path is "/".
    EXPECT_EQ(registered, (std::vector<std::string>{"one", "three"}));

    url = url_of("/other");
    web::网页_访问(url);
    // The next request to the host sends three and one; two was set for path /dir and is left out
    // for /other.
    EXPECT_EQ(server.last_request().header("Cookie"), "three=3; one=1");
}

TEST_F(PageAccess, ReturnsEveryBodyByteUnlessConvertingOrCutToText) {
    const std::string utf8 = "中文";
    const std::string gbk = web::utf8_text_to_gbk(utf8);
    const std::string big5 = "\xC5\xE9";  // 體 in Big5
    server.set_response("/nul", response::text(200, std::string("ab\0cd", 5)));
    server.set_response("/utf8", response::text(200, utf8 + std::string("\0rest", 5)));
    server.set_response("/big5", response::text(200, big5));
    server.set_response("/missing", response::text(404, "not here"));

    std::string url = url_of("/nul");
    // The body comes back with its zero byte and tail, while fetch_page_text stops at the zero
    // byte.
    EXPECT_EQ(web::网页_访问(url), std::string("ab\0cd", 5));
    EXPECT_EQ(web::fetch_page_text(url_of("/nul")), "ab");
    url = url_of("/utf8");
    // With 1 the body is read as UTF-8 and returned in GBK, ending at its zero byte; with 3 every
    // byte comes back unchanged.
    EXPECT_EQ(web::网页_访问(url, 0, {}, nullptr, {}, {}, 1), gbk);
    EXPECT_EQ(web::网页_访问(url, 0, {}, nullptr, {}, {}, 3), utf8 + std::string("\0rest", 5));
    url = url_of("/big5");
    // With 2 the body is read as Big5 and returned in GBK.
    EXPECT_EQ(web::网页_访问(url, 0, {}, nullptr, {}, {}, 2), web::utf8_text_to_gbk("体"));
    EXPECT_EQ(web::fetch_page_text(url_of("/missing")), "not here");
}

TEST_F(PageAccess, GivesBlanksForAHeaderBlockOf2048BytesAndProcessesEventsPerKilobyte) {
    // Padding puts the header blocks at 2100 and 1500 bytes, on either side of the 2048-byte limit
    // checked below.
    server.set_response("/large", response::text(200, "l").padded_headers_to(2100));
    server.set_response("/medium", response::text(200, "m").padded_headers_to(1500));
    server.set_response("/big", response().with_pattern_body(10 * 1024));
    std::string url = url_of("/large");
    std::string raw;
    web::网页_访问(url, 0, {}, nullptr, {}, {}, 0, &raw);
    // A header block over the limit comes back as 2048 blanks in place of the raw response.
    EXPECT_EQ(raw, std::string(2048, ' '));
    url = url_of("/medium");
    web::网页_访问(url, 0, {}, nullptr, {}, {}, 0, &raw);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_GT(raw.size(), 1024u);

    int pumped = 0;
    platform::set_event_pump([&] { ++pumped; });
    EXPECT_EQ(web::fetch_page_text(url_of("/big")).size(), 10u * 1024);
    platform::set_event_pump(nullptr);
    // One before each read of at most 1024 bytes and before the read that finds the end; a read
    // may give less as the body arrives, and a long wait for it processes events as well.
    EXPECT_GE(pumped, 10 * 1024 / 1024 + 1);
}

}  // namespace
