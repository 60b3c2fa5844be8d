/*
 * Exercises web::web_access_with_timeout against a local HTTP test server. The tests check the
 * request bytes it sends, and the body, header block and cookies it hands back. They also check
 * how it gives up when a time limit passes and what happens to the request it abandons. Each
 * TEST_F gets a fresh server from the fixture. Tests that install an event pump set it back to
 * nullptr before they end. The last test drives web_access_worker directly through a memory file
 * that holds a web_request_record.
 */
#include "web/timed_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/cookie_store.h"
#include "platform/hooks.h"
#include "platform/memory_file.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_use.h"
#include "tests/support/private_data_home.h"
#include "web/code_pages.h"

namespace {

using namespace std::chrono_literals;
using velkora_test::http_test_server;
using velkora_test::response;

// Initialised at namespace scope, so the private data home is in place before the first test runs.
const auto& data_home = velkora_test::use_private_data_home();

// The Accept line the layer adds when the caller's header text has none; it ends in CRLF so it
// splices straight into the expected raw request.
const std::string accept_line =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
// The default agent carries no CRLF, since the expectation wraps it in "User-Agent: " and a line
// end.
const std::string default_agent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";

// Truncates elapsed monotonic time to whole milliseconds, e.g. 1999.7 ms gives 1999ms, so the
// 1000ms lower bound is never met early by rounding.
std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// Counts the entries of /proc/self/task, one per thread of this process; the braced argument is
// the end iterator.
long thread_count() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

// Members initialise in declaration order, so server must stay above host_line, which reads its
// host and port.
class TimedRequest : public ::testing::Test {
  protected:
    http_test_server server;
    std::string host_line = "Host: " + server.host_port() + "\r\n";
};

// The time-out text is checked three ways: its byte count, its equality with the UTF-8 sentence
// converted to GBK, and its first two bytes.
TEST_F(TimedRequest, TheTimeOutMessageIs94GbkBytes) {
    const std::string& message = web::timeout_message();
    EXPECT_EQ(message.size(), 94u);
    EXPECT_EQ(message, web::utf8_text_to_gbk("超时返回，指定网站不能访问，或者你的网络出现问题，你"
                                             "可以把参数中的＂超时返回＂的值设置长一些。"));
    EXPECT_EQ(message.substr(0, 2), "\xB3\xAC");  // 超
}

TEST_F(TimedRequest, ALimitThatPassesGivesTheMessageAndLeavesTheOutParametersAlone) {
    response silent = response::text(200, "late").with_header("Set-Cookie: late=1");
    // The server waits 4 s before any header, longer than either limit below, so both calls must
    // give up before an answer arrives.
    silent.delay_before_headers = 4s;
    server.set_response("/slow", silent);
    int pumped = 0;
    // Counts each round of event processing the call runs.
    platform::set_event_pump([&] { ++pumped; });

    std::string url = server.url("/slow");
    std::string raw = "raw before";
    std::string cookies = "cookies before";
    // Each call gives up when its limit passes, before the answer comes.
    auto start = std::chrono::steady_clock::now();
    // A limit of 0 still ends the call before the 4 s delay.
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 0, &raw, 1, &cookies),
              web::timeout_message());
    EXPECT_LT(since(start), silent.delay_before_headers);

    start = std::chrono::steady_clock::now();
    // A limit of 1 means one second: the call takes at least 1000 ms yet ends before the delay,
    // and on time-out both out parameters keep their old text.
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 1, &raw, 2, &cookies),
              web::timeout_message());
    EXPECT_GE(since(start), 1000ms);
    EXPECT_LT(since(start), silent.delay_before_headers);
    EXPECT_EQ(raw, "raw before");
    EXPECT_EQ(cookies, "cookies before");
    // One round as the first call ends; the second goes on with them while it waits, too.
    EXPECT_GE(pumped, 3) << "events go on while the call waits, not only at its end";
    // Reset so that later calls run without the pump.
    platform::set_event_pump(nullptr);

    // The abandoned requests are stopped: the server sees each one leave before its answer, so
    // the late answer never reaches the store.
    EXPECT_TRUE(server.wait_for_abandoned_answers(server.request_count()));
    // The slow response carried Set-Cookie late=1, so no cookie of that name may appear in the
    // shared store.
    for (const auto& c : platform::shared_cookie_store().list()) {
        EXPECT_NE(c.name, "late");
    }
}

TEST_F(TimedRequest, AnAbandonedWorkerEndsByItself) {
    response silent = response::text(200, "never");
    silent.delay_before_headers = velkora_test::until_stopped;
    server.set_response("/silent", silent);
    server.set_response("/x", response::text(200, "x"));
    std::string url = server.url("/x");
    ASSERT_EQ(web::web_access_with_timeout(url), "x");  // the transfer thread runs
    // Counted after a completed request, so any threads the transfer layer keeps are already in
    // the baseline; a thread above it belongs to the abandoned request.
    const long before = thread_count();
    url = server.url("/silent");
    // The server never answers /silent, so after its 1-second limit the call returns the time-out
    // message.
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 1), web::timeout_message());

    // The server holds the connection open: only the worker can end its request, and with it the
    // server's thread for that connection. The wait is far below the request's own time-outs.
    const auto start = std::chrono::steady_clock::now();
    // Polls every 20 ms, for up to 20 s, until the count is back at the baseline.
    while (thread_count() > before && since(start) < 20s) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LE(thread_count(), before) << "the worker thread is still running";
    EXPECT_TRUE(server.wait_for_abandoned_answers(1)) << "the request still holds its answer";
}

TEST_F(TimedRequest, ABlankUrlGivesNothingAndAUrlWithoutSchemeGetsHttp) {
    // Blanks only, including a two-byte sequence that also counts as blank; such a URL gives an
    // empty body and is left as it was.
    std::string blank = "  \xA1\xA1 ";
    EXPECT_EQ(web::web_access_with_timeout(blank), "");
    EXPECT_EQ(blank, "  \xA1\xA1 ");

    server.set_response("/x", response::text(200, "x"));
    std::string url = server.host_port() + "/x";
    EXPECT_EQ(web::web_access_with_timeout(url), "x");
    EXPECT_EQ(url, server.url("/x"));
    url = "HTTP://" + server.host_port() + "/x";
    web::web_access_with_timeout(url);
    EXPECT_EQ(url, "http://HTTP://" + server.host_port() + "/x");
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(TimedRequest, CompletesTheHeaderTextByWordsAndSendsTheCookieTextInsteadOfTheStore) {
    server.set_response("/p", response::text(200, "ok"));
    platform::cookie stored;
    // A cookie for the server's address, which the default request below takes from the store.
    stored.domain = "127.0.0.1";
    stored.name = "stored";
    stored.value = "s";
    platform::shared_cookie_store().add(stored);

    std::string url = server.url("/p");
    // With no referer line of the caller's, the layer sends the request's own URL as Referer.
    const std::string referer = "Referer: " + url + "\r\n";
    EXPECT_EQ(web::web_access_with_timeout(url), "ok");
    // The store's cookies go out on the layer's own line, before the header text.
    EXPECT_EQ(server.last_request().raw, "GET /p HTTP/1.1\r\n" + host_line +
                                             "User-Agent: " + default_agent +
                                             "\r\nCookie: stored=s\r\n" + accept_line + referer +
                                             "Accept-Language: zh-cn\r\n\r\n");

    // "Accept" is found inside "Accept-Language", "referer" in any header name; a User-Agent
    // line replaces the agent; a cookie text replaces the store's cookies.
    web::web_access_with_timeout(url, 1, {},
                                 "Accept-Language: en\r\nX-Referer-Id: 1\r\nuser-agent: mine/2\r\n",
                                 "a=1", " c=1 ");
    // The caller's lines contain Accept, referer and user-agent, so none of the defaults is added.
    // POST adds the form Content-Type, and Content-Length 3 for "a=1". The cookie text follows
    // "Cookie: " unchanged, spaces included, and the stored cookie is not sent.
    EXPECT_EQ(server.last_request().raw,
              "POST /p HTTP/1.1\r\n" + host_line +
                  "Accept-Language: en\r\nX-Referer-Id: 1\r\nuser-agent: mine/2\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nCookie:  c=1 \r\n"
                  "Content-Length: 3\r\n\r\na=1");

    // Content lines of the caller's are kept; no data, no Content lines of its own.
    web::web_access_with_timeout(url, 1, {}, "Content-Type: text/plain\r\n", "b=2");
    // The caller's Content-Type takes the place of the form type.
    EXPECT_EQ(server.last_request().header("Content-Type"), "text/plain");
    EXPECT_EQ(server.last_request().body, "b=2");
    // Method 2 sends GET and drops the data, so no body goes out.
    web::web_access_with_timeout(url, 2, {}, {}, "c=3");
    EXPECT_EQ(server.last_request().method, "GET");
    EXPECT_EQ(server.last_request().body, "");
}

TEST_F(TimedRequest, HandsBackTheHeaderBlockAndTheReceivedCookies) {
    server.set_response("/c", response::text(200, "c")
                                  .with_header("Set-Cookie: a=1; path=/")
                                  .with_header("set-cookie: b=2")
                                  .with_header("X-After: z"));
    server.set_response("/none", response::text(200, "n"));
    // Headers padded past 2100 bytes, beyond what the header block can hand back.
    server.set_response("/large", response::text(200, "l").padded_headers_to(2100));
    std::string url = server.url("/c");
    std::string raw;
    std::string cookies;
    // The seventh argument is the limit in seconds; raw receives the response header block and
    // cookies the received cookies.
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 60, &raw, 0, &cookies), "c");
    // Each Set-Cookie, whatever the case of its name, gives name=value followed by ';'; attributes
    // such as path are dropped.
    EXPECT_EQ(cookies, "a=1;b=2;");
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(raw.find("\r\nX-After: z\r\n"), std::string::npos);

    url = server.url("/none");
    web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 60, &raw, 0, &cookies);
    // A response without Set-Cookie empties the cookie text left by the previous call.
    EXPECT_EQ(cookies, "");
    url = server.url("/large");
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 60, &raw, 0, &cookies), "l");
    // An oversized header block is replaced by 2048 spaces, while the body still arrives.
    EXPECT_EQ(raw, std::string(2048, ' '));
}

TEST_F(TimedRequest, FollowsRedirectsOnlyWhenAsked) {
    server.set_response("/from", response::redirect(302, server.url("/to")).with_body("moved"));
    server.set_response("/to", response::text(200, "arrived"));
    std::string url = server.url("/from");
    std::string raw;
    // By default the 302 is followed to /to.
    EXPECT_EQ(web::web_access_with_timeout(url), "arrived");
    // The last argument false stops the redirect, so the 302's own body and header block come
    // back.
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 60, &raw, 0, nullptr, false),
              "moved");
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 302"));
}

TEST_F(TimedRequest, ConvertsTheBodyOrReturnsEveryByte) {
    // Eleven bytes: six of UTF-8 text, a zero byte and four more.
    server.set_response("/utf8", response::text(200, std::string("中文\0tail", 11)));
    server.set_response("/big5", response::text(200, "\xC5\xE9"));
    std::string url = server.url("/utf8");
    // Mode 1 converts the body from UTF-8 to GBK, and the conversion stops at the zero byte,
    // dropping "tail".
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 60, nullptr, 1),
              web::utf8_text_to_gbk("中文"));
    // Without conversion every byte comes back, the zero included.
    EXPECT_EQ(web::web_access_with_timeout(url), std::string("中文\0tail", 11));
    url = server.url("/big5");
    // Mode 2 takes the body as Big5 and returns GBK text, compared here with a character converted
    // from UTF-8.
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 60, nullptr, 2),
              web::utf8_text_to_gbk("体"));
}

TEST_F(TimedRequest, FailuresGiveAnEmptyBodyAndEmptyAnswers) {
    // A host that cannot be sent: no request, empty header block and cookies.
    std::string url = "http://bad host/";
    std::string raw = "x";
    std::string cookies = "x";
    // A bad host gives an empty body and clears both out parameters.
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 60, &raw, 0, &cookies), "");
    EXPECT_EQ(raw, "");
    EXPECT_EQ(cookies, "");
    // "https://" anywhere makes it an https request on port 443, where nobody listens here.
    url = server.url("/q?next=https://elsewhere");
    EXPECT_EQ(web::web_access_with_timeout(url, 0, {}, {}, {}, {}, 60, &raw), "");
    // The server on its own port never saw the request.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(TimedRequest, HandsA50MegabyteBodyOverWithinThreeTimesItsSize) {
    // 50 << 20 = 52,428,800 bytes.
    constexpr std::size_t size = 50u << 20;
    server.set_response("/huge", response().with_pattern_body(size));
    std::string url = server.url("/huge");
    // Resident memory before the call; the peak after it bounds what the transfer used.
    const long before = velkora_test::resident_kb();
    const std::string body = web::web_access_with_timeout(url);
    const long peak = velkora_test::peak_resident_kb();
    ASSERT_EQ(body.size(), size);
    // Checks one byte per MiB against the server's pattern rather than all 50 MiB.
    for (std::size_t i = 0; i < size; i += 1 << 20) {
        ASSERT_EQ(body[i], velkora_test::pattern_byte(i));
    }
    // The limit 3 * size / 1024 is three times the body in KB, 153,600.
    if (velkora_test::memory_figures_meaningful) {
        EXPECT_LT(peak - before, static_cast<long>(3 * size / 1024));
    }
}

TEST_F(TimedRequest, ARequestMadeWhileWaitingRunsToItsEndFirst) {
    response slow = response::text(200, "outer");
    // The 300 ms delay keeps the outer call waiting long enough for the pump to run.
    slow.delay_before_headers = 300ms;
    server.set_response("/outer", slow);
    server.set_response("/inner", response::text(200, "inner"));
    std::string inner;
    // The first round marks inner as running before it calls, so pump rounds inside the nested
    // call start no second request.
    platform::set_event_pump([&] {
        if (inner.empty()) {
            inner = "running";
            std::string url = server.url("/inner");
            inner = web::web_access_with_timeout(url);
        }
    });
    std::string url = server.url("/outer");
    // The outer call returns its own body only after the nested call has finished and filled
    // inner.
    EXPECT_EQ(web::web_access_with_timeout(url), "outer");
    platform::set_event_pump(nullptr);
    EXPECT_EQ(inner, "inner");
}

TEST_F(TimedRequest, TheWorkerWritesTheAnswerBackOnlyIntoAnOpenFile) {
    server.set_response("/w", response::text(200, "body").with_header("Set-Cookie: w=1"));
    web::web_request_record record;
    // Seven slots: URL, method, four empty fields and a last GBK value that the worker passes back
    // untouched.
    record.slots = {server.url("/w"), "GET", "", "", "", "", web::utf8_text_to_gbk("真")};
    const int file = platform::memory_file_create();
    ASSERT_TRUE(web::write_request_record(file, record));
    // The worker reads the record, runs the request and writes the answer into the same file,
    // reusing the slots: body in 0, cookies in 1, header block in 5, slot 2 empty and slot 6 as
    // sent.
    web::web_access_worker(file);
    web::web_request_record answer;
    ASSERT_TRUE(web::read_request_record(file, answer));
    EXPECT_EQ(answer.slots[0], "body");
    EXPECT_EQ(answer.slots[1], "w=1;");
    EXPECT_TRUE(answer.slots[5].starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(answer.slots[2], "");
    EXPECT_EQ(answer.slots[6], record.slots[6]);
    platform::memory_file_close(file);

    // A closed file is never written, and an empty one sends nothing.
    web::web_access_worker(file);
    const int empty = platform::memory_file_create();
    web::web_access_worker(empty);
    // An empty file holds no record, and the worker leaves it at its end.
    EXPECT_TRUE(platform::memory_file_at_end(empty));
    platform::memory_file_close(empty);
    // Only the first worker call reached the server.
    EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
