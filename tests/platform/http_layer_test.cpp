/*
 * Tests the http request layer against local test servers. It checks the exact request bytes, with
 * Host and User-Agent ahead of the given header text and POST lengths set from the body. It checks
 * the refusal of hosts, targets and verbs that cannot go in a request line, redirects, and when a
 * POST body goes out again. It also covers giving up by time-out or by the cancelled callback,
 * connection reuse and proxy use. Each request is opened, sent once, then read until read returns
 * 0; raw_headers then holds the response head, or nothing when no response came.
 */
#include "platform/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"

namespace {

using namespace std::chrono_literals;
using velkora_test::http_test_server;
using velkora_test::response;

// Set up at static initialization, before any request of this program runs.
const auto& data_home = velkora_test::use_private_data_home();

platform::http_request_options options_for(const http_test_server& server, std::string target) {
    platform::http_request_options options;
    options.agent = "agent/1";
    options.host = "127.0.0.1";
    options.port = server.port();
    options.target = std::move(target);
    return options;
}

// Reads up to piece bytes at a time until read returns 0, appending only the count filled by each
// call.
std::string read_all(platform::http_request& request, std::size_t piece = 4096) {
    std::string body(piece, '\0');
    std::string all;
    while (const std::size_t count = request.read(body.data(), piece)) {
        all.append(body, 0, count);
    }
    return all;
}

// Sends a request and reads its whole body.
std::string fetch(platform::http_request_options options, std::string_view headers = {},
                  std::string_view body = {}, std::optional<std::string>* raw_headers = nullptr) {
    auto request = platform::http_request::open(std::move(options));
    // open gives null for options it refuses; "<refused>" keeps that apart from an empty body.
    if (!request) {
        return "<refused>";
    }
    request->send(headers, body);
    std::string all = read_all(*request);
    // raw_headers is read only after the body is drained, and only when the caller asked for it.
    if (raw_headers) {
        *raw_headers = request->raw_headers();
    }
    return all;
}

TEST(HttpLayer, SendsTheHeaderTextAsGivenAfterHostAndAgent) {
    http_test_server server;
    server.set_response("/p?q=1", response::text(200, "hello"));
    std::optional<std::string> raw;
    EXPECT_EQ(fetch(options_for(server, "/p?q=1"), "X-One: 1\r\nAccept: a/b\r\nX-Two: 2", {}, &raw),
              "hello");
    // The given header text follows Host, which carries the port, and User-Agent, in the given
    // order. The missing final CR LF is added before the blank line.
    EXPECT_EQ(server.last_request().raw, "GET /p?q=1 HTTP/1.1\r\nHost: " + server.host_port() +
                                             "\r\nUser-Agent: agent/1\r\nX-One: 1\r\n"
                                             "Accept: a/b\r\nX-Two: 2\r\n\r\n");
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->starts_with("HTTP/1.1 200 OK\r\n"));
    // The head ends with a single CR LF; the blank line that closes it is not included.
    EXPECT_TRUE(raw->ends_with("\r\n"));
    EXPECT_FALSE(raw->ends_with("\r\n\r\n"));
    EXPECT_NE(raw->find("Content-Length: 5\r\n"), std::string::npos);
}

TEST(HttpLayer, SendsTheTargetsBytesUnchanged) {
    http_test_server server;
    // Everything up to the # is sent as given, including "..", the bytes above 0x7F and the
    // percent escape; only the fragment is dropped.
    fetch(options_for(server, "/f/../p?kw=\xC4\xE3&x=%41#frag"));
    EXPECT_EQ(server.last_request().target, "/f/../p?kw=\xC4\xE3&x=%41");
}

TEST(HttpLayer, PostsTheBodyWithItsOwnLengthOnly) {
    http_test_server server;
    auto options = options_for(server, "/post");
    options.verb = "POST";
    // The Content-Length of 99 in the given headers is replaced by 7, the real length of a=1&b=2.
    fetch(options, "Content-Type: t/x\r\nContent-Length: 99\r\n", "a=1&b=2");
    EXPECT_EQ(server.last_request().raw, "POST /post HTTP/1.1\r\nHost: " + server.host_port() +
                                             "\r\nUser-Agent: agent/1\r\nContent-Type: t/x\r\n"
                                             "Content-Length: 7\r\n\r\na=1&b=2");

    // An empty POST says its length is 0 and gets no type line.
    fetch(options, "", "");
    // An empty body still gets Content-Length: 0, and no Content-Type line is added on its own.
    EXPECT_EQ(server.last_request().raw,
              "POST /post HTTP/1.1\r\nHost: " + server.host_port() +
                  "\r\nUser-Agent: agent/1\r\nContent-Length: 0\r\n\r\n");

    // The letter case of the verb changes nothing.
    options.verb = "post";
    fetch(options, "", "x");
    EXPECT_TRUE(server.last_request().raw.starts_with("POST /post HTTP/1.1\r\n"));
    EXPECT_EQ(server.last_request().body, "x");
}

TEST(HttpLayer, RefusesHostsAndTargetsThatCannotTravelInARequestLine) {
    http_test_server server;
    // Refused targets contain a space, CR LF, a tab or DEL, or lack a leading slash or are empty.
    // Refused hosts have a trailing space, are empty, or carry user information, a path, a header
    // line, a port or a NUL byte.
    const std::pair<std::string, std::string> cases[] = {
        {"127.0.0.1", "/a b"},        {"127.0.0.1", "/a\r\nX: y"},
        {"127.0.0.1", "/a\tb"},       {"127.0.0.1", "/a\x7f"},
        {"127.0.0.1", "a"},           {"127.0.0.1", ""},
        {"127.0.0.1 ", "/"},          {"", "/"},
        {"evil@127.0.0.1", "/"},      {"127.0.0.1/x", "/"},
        {"h\r\nX: y", "/"},           {"127.0.0.1:1", "/"},
        {std::string("a\0b", 3), "/"}};
    for (const auto& [host, target] : cases) {
        auto options = options_for(server, target);
        options.host = host;
        EXPECT_EQ(platform::http_request::open(options), nullptr) << host << target;
    }
    auto options = options_for(server, "/");
    options.verb = "GE T";
    EXPECT_EQ(platform::http_request::open(options), nullptr);
    // Every refusal happens inside open, before anything is sent, so the server saw no request at
    // all.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpLayer, FollowsRedirectsToAnotherServerUnlessToldNotTo) {
    http_test_server first;
    http_test_server second;
    // By default the 302 is followed to the second server, and raw_headers holds the final
    // response's head, not the redirect's.
    first.set_response("/start", response::redirect(302, second.url("/end")));
    second.set_response("/end", response::text(200, "arrived").with_header("X-Final: yes"));

    std::optional<std::string> raw;
    EXPECT_EQ(fetch(options_for(first, "/start"), "", "", &raw), "arrived");
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(raw->find("X-Final: yes\r\n"), std::string::npos);

    auto options = options_for(first, "/start");
    options.follow_redirects = false;
    fetch(options, "", "", &raw);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->starts_with("HTTP/1.1 302"));
    // The second server has seen only the first fetch's request, because with follow_redirects off
    // the 302 head is returned as the answer.
    EXPECT_EQ(second.request_count(), 1u);
}

// A request with a body goes out once on each hop; only a redirect answering that very sending
// sends it again, never a connection that died after the server took it.
TEST(HttpLayer, APostGoesOutOnceOnEachHopAndAgainOnlyForARedirectThatKeepsItsBody) {
    using expect = response::expect_answer;
    // One POST scenario: the body and Expect choice, the first server's answer to /a, and the body
    // text and method expected to reach /b.
    struct post_case {
        std::string name;
        std::string body;
        bool ask_continue;      // "Expect: 100-continue"
        response first_answer;  // of the first server, to POST /a
        bool warm_first;        // a GET has left a connection to each server open before
        std::string result;
        std::string next_method;  // of the request that reached /b on the second server
    };
    // A response that closes the connection on the request instead of answering; on_expect sets
    // how it treats an Expect: 100-continue request before that.
    const auto dropped = [](expect on_expect) {
        response r;
        r.drop = true;
        r.on_expect = on_expect;
        return r;
    };
    // Makes the response answer an Expect request at once, before the body is sent.
    const auto early = [](response r) {
        r.on_expect = expect::respond_at_once;
        return r;
    };
    http_test_server first;
    http_test_server second;
    const std::string next = second.url("/b");
    // A 401 is taken as the answer and not retried. Without a 100 reply the body is still sent
    // after a wait. When a reused connection dies after the server took the POST, the result is
    // empty and the POST is not sent again. In the last case, the POST reaches /b once even though
    // that connection dies.
    const post_case cases[] = {
        {"307 keeps the body", "x=1", false, response::redirect(307, next), false, "done", "POST"},
        {"308 keeps the body", "x=1", false, response::redirect(308, next), false, "done", "POST"},
        {"303 turns it into a GET", "x=1", false, response::redirect(303, next), false, "done",
         "GET"},
        {"401 is an answer", "x=1", false, response::text(401, "denied"), false, "denied", ""},
        {"100-continue answered", "x=1", true, response::text(200, "done"), false, "done", ""},
        {"100-continue not answered", "x=1", true,
         [] {
             response r = response::text(200, "done");
             r.on_expect = expect::silence;
             return r;
         }(),
         false, "done", ""},
        {"dead warm connection", "x=1", false, dropped(expect::continue_first), true, "", ""},
        {"dead warm connection, empty body", "", false, dropped(expect::continue_first), true, "",
         ""},
        {"dead warm connection after 100-continue", "x=1", true, dropped(expect::continue_first),
         true, "", ""},
        {"307 before the body, the next hop's warm connection dies", "x=1", true,
         early(response::redirect(307, next)), true, "", "POST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first.clear_requests();
        second.clear_requests();
        first.set_response("/w", response::text(200, "warm"));
        second.set_response("/w", response::text(200, "warm"));
        first.set_response("/a", c.first_answer);
        // /b drops the connection when the case expects a POST there with an empty result;
        // otherwise it answers "done".
        second.set_response("/b", c.next_method == "POST" && c.result.empty()
                                      ? dropped(expect::continue_first)
                                      : response::text(200, "done"));
        // A GET to each server first leaves an open connection that the POST, or its redirect,
        // will reuse.
        if (c.warm_first) {
            ASSERT_EQ(fetch(options_for(first, "/w")), "warm");
            ASSERT_EQ(fetch(options_for(second, "/w")), "warm");
        }
        auto options = options_for(first, "/a");
        options.verb = "POST";
        EXPECT_EQ(fetch(options, c.ask_continue ? "Expect: 100-continue\r\n" : "", c.body),
                  c.result);

        const auto posts_to = [](const http_test_server& server, std::string_view path) {
            std::vector<std::string> seen;
            for (const auto& request : server.requests()) {
                if (request.path() == path) {
                    seen.push_back(request.method + " " + request.body);
                }
            }
            return seen;
        };
        // /a received exactly one request in every case, including those where the connection
        // died.
        EXPECT_EQ(posts_to(first, "/a").size(), 1u);
        // /b expects no request, a GET with an empty body after a 303, or exactly one POST
        // carrying the original body.
        const std::vector<std::string> expected_next =
            c.next_method.empty()    ? std::vector<std::string>{}
            : c.next_method == "GET" ? std::vector<std::string>{"GET "}
                                     : std::vector<std::string>{"POST " + c.body};
        EXPECT_EQ(posts_to(second, "/b"), expected_next);
    }
}

// Once given up, a request reads nothing more and its transfer ends, also when the body keeps
// coming faster than the reader takes it, so that the reader never waits for it.
TEST(HttpLayer, AGiveUpStopsABodyThatKeepsComing) {
    http_test_server server;
    // A body of 1 << 40 bytes of 'e' will not end within the test's time.
    server.set_response(
        "/endless", response().with_generated_body(
                        std::size_t{1} << 40,
                        [](std::size_t, char* out, std::size_t n) { std::memset(out, 'e', n); }));
    bool cancelled = false;
    int asked_once_cancelled = 0;
    auto options = options_for(server, "/endless");
    // Counts only the calls made after cancelled turned true, to show the request stops asking
    // once it has given up.
    options.cancelled = [&] {
        asked_once_cancelled += cancelled ? 1 : 0;
        return cancelled;
    };
    auto request = platform::http_request::open(options);
    request->send("", "");
    std::string piece(2048, '\0');
    // A reader slower than the body, so that what comes piles up for it.
    for (std::size_t read = 0; read < std::size_t{256} << 10;) {
        const std::size_t count = request->read(piece.data(), piece.size());
        ASSERT_GT(count, 0u) << read << " bytes read";
        read += count;
        std::this_thread::sleep_for(1ms);
    }
    cancelled = true;
    // The first read after the cancel returns 0 and the second returns 0 too, without calling
    // cancelled again.
    EXPECT_EQ(request->read(piece.data(), piece.size()), 0u);
    EXPECT_EQ(request->read(piece.data(), piece.size()), 0u);
    // Asked by the first read after the cancel, and never again: the request let go there.
    EXPECT_EQ(asked_once_cancelled, 1);
    // The transfer has ended, while the request is still held: the server sees its connection
    // closed. A transfer merely paused would keep it open.
    EXPECT_TRUE(server.wait_for_connections_to_end());
}

TEST(HttpLayer, ReadsChunkedAndLargeBodiesWhole) {
    http_test_server server;
    response chunked = response::text(200, std::string(10000, 'c'));
    chunked.chunked = true;
    // 10000 bytes in chunks of 777 make 12 full chunks and a last one of 676, so chunk edges fall
    // mid-piece on the reader's side.
    chunked.chunk_size = 777;
    server.set_response("/chunked", chunked);
    server.set_response("/big", response().with_pattern_body(100 * 1024));

    EXPECT_EQ(fetch(options_for(server, "/chunked")), std::string(10000, 'c'));
    auto request = platform::http_request::open(options_for(server, "/big"));
    request->send("", "");
    // 512-byte reads over 100 KiB; then every 997th byte is compared with the server's pattern at
    // that offset.
    const std::string body = read_all(*request, 512);
    ASSERT_EQ(body.size(), 100u * 1024);
    for (std::size_t i = 0; i < body.size(); i += 997) {
        ASSERT_EQ(body[i], velkora_test::pattern_byte(i));
    }
}

TEST(HttpLayer, GivesUpWhenNothingArrivesWithinTheTimeOut) {
    http_test_server server;
    response silent = response::text(200, "never");
    // /silent never sends its head, /stall sends 1000 bytes and then stops sending, and /reset
    // resets the connection after 2000 bytes.
    silent.delay_before_headers = velkora_test::until_stopped;
    server.set_response("/silent", silent);
    response stalling = response().with_pattern_body(5000);
    stalling.stall_after = 1000;
    stalling.stall = velkora_test::until_stopped;
    server.set_response("/stall", stalling);
    response reset = response().with_pattern_body(5000);
    reset.reset_after = 2000;
    server.set_response("/reset", reset);

    auto options = options_for(server, "/silent");
    // With a 300 ms receive time-out, /silent gives an empty body and no head, and /stall gives
    // the 1000 bytes that came. Both together finish well under 3 seconds.
    options.timeouts.receive = 300ms;
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> raw;
    EXPECT_EQ(fetch(options, "", "", &raw), "");
    EXPECT_FALSE(raw);
    options.target = "/stall";
    EXPECT_EQ(fetch(options).size(), 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // A reset in the middle of the body still yields the 2000 bytes that arrived before it.
    EXPECT_EQ(fetch(options_for(server, "/reset")).size(), 2000u);

    // A port where nobody listens any more.
    auto gone = std::make_unique<http_test_server>();
    auto refused = options_for(*gone, "/");
    // The options took the port while the server was alive; once it is destroyed, no one listens
    // there and the fetch gives an empty body and no head.
    gone.reset();
    EXPECT_EQ(fetch(refused, "", "", &raw), "");
    EXPECT_FALSE(raw);
}

// A cancel that comes while the request waits for a silent server ends the wait at the next look:
// the request gives up then and asks no more.
TEST(HttpLayer, StopsWaitingAtTheFirstLookAfterItIsCancelled) {
    http_test_server server;
    response silent = response::text(200, "never");
    silent.delay_before_headers = velkora_test::until_stopped;
    server.set_response("/silent", silent);
    std::atomic<bool> cancelled = false;
    int asked_once_cancelled = 0;  // asked by the waiting thread only
    auto options = options_for(server, "/silent");
    options.cancelled = [&] {
        const bool answer = cancelled;
        asked_once_cancelled += answer ? 1 : 0;
        return answer;
    };
    // Were the cancel not heard, the wait would end by this time-out, not the default minute.
    options.timeouts.receive = 5s;
    // Cancels only after the server has the request, so the cancel arrives while the request waits
    // for a head that never comes.
    std::thread canceller([&] {
        server.wait_for_requests(1);
        cancelled = true;
    });
    std::optional<std::string> raw;
    EXPECT_EQ(fetch(options, "", "", &raw), "");
    canceller.join();
    EXPECT_FALSE(raw);
    // The callback answered true once and was not asked again after that.
    EXPECT_EQ(asked_once_cancelled, 1);
}

// A request opened before the stop of every request, or whose own cancel already holds, sends
// nothing when it is sent afterwards.
TEST(HttpLayer, ARequestSentAfterTheStopOrItsCancelSendsNothing) {
    struct unsent_case {
        const char* name;
        bool stop;       // every request stopped between opening and sending
        bool cancelled;  // the request's own cancel answers true
    };
    for (const auto& c :
         {unsent_case{"stopped", true, false}, unsent_case{"cancelled", false, true}}) {
        SCOPED_TRACE(c.name);
        http_test_server server;
        server.set_response("/post", response::text(200, "taken"));
        auto options = options_for(server, "/post");
        options.verb = "POST";
        options.cancelled = [&c] { return c.cancelled; };
        auto request = platform::http_request::open(options);
        ASSERT_TRUE(request);
        {
            // Other tests of the program need requests again, whatever happens here.
            struct stop_for_now {
                // Sets the stop for this scope only, and the destructor clears it even if send
                // throws.
                explicit stop_for_now(bool stop) { platform::set_requests_stopped(stop); }
                ~stop_for_now() { platform::set_requests_stopped(false); }
            } stop(c.stop);
            request->send("", "x=1");
        }
        char byte = 0;
        EXPECT_EQ(request->read(&byte, 1), 0u);
        EXPECT_FALSE(request->raw_headers());
        // Within 500 ms the server sees no request and accepted no connection, so nothing at all
        // went out.
        EXPECT_FALSE(server.wait_for_requests(1, 500ms));
        EXPECT_EQ(server.connections_accepted(), 0);
    }
}

TEST(HttpLayer, ReusesOneConnectionAcrossRequestsAndThreads) {
    http_test_server server;
    server.set_response("/", response::text(200, "x"));
    fetch(options_for(server, "/"));
    std::thread([&] { fetch(options_for(server, "/")); }).join();
    fetch(options_for(server, "/"));
    // Three requests, one of them from another thread, all travel over one accepted connection.
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_EQ(server.connections_accepted(), 1);
}

TEST(HttpLayer, SmallRequestsKeepTheirSpeedBesideATransferWaitingOnAnotherThread) {
    using clock = std::chrono::steady_clock;
    http_test_server server;
    server.set_response("/small", response::text(200, "s"));
    response silent = response::text(200, "never");
    silent.delay_before_headers = velkora_test::until_stopped;
    server.set_response("/silent", silent);
    constexpr int rounds = 20;
    const auto time_small_requests = [&] {
        const auto start = clock::now();
        for (int i = 0; i < rounds; ++i) {
            EXPECT_EQ(fetch(options_for(server, "/small")), "s");
        }
        return clock::now() - start;
    };
    const auto alone = time_small_requests();

    std::atomic<bool> done = false;
    auto waiting = options_for(server, "/silent");
    waiting.cancelled = [&] { return done.load(); };
    // This request waits on the silent server until done is set. wait_for_requests(rounds + 1)
    // returns once the 20 timed requests and this one have all reached the server.
    std::thread waiter([&] { fetch(waiting); });
    EXPECT_TRUE(server.wait_for_requests(rounds + 1));
    const auto beside = time_small_requests();
    done = true;
    waiter.join();
    // A generous margin for a busy machine; a shared lock made each request wait 20 ms or more.
    EXPECT_LT(beside, 3 * alone + std::chrono::milliseconds(150))
        << std::chrono::duration_cast<std::chrono::milliseconds>(alone).count() << " ms alone";
}

TEST(HttpLayer, SendsHttpRequestsThroughTheNamedProxyOnly) {
    http_test_server proxy;
    proxy.set_response("/via", response::text(200, "proxied"));
    auto options = options_for(proxy, "/via?x=1");
    // With a proxy, the request line carries the absolute address; port 0 leaves no port in it.
    options.host = "forum.example";
    options.port = 0;
    options.proxy = proxy.host_port();
    EXPECT_EQ(fetch(options), "proxied");
    EXPECT_EQ(proxy.last_request().target, "http://forum.example/via?x=1");

    // A blank proxy means none, and no proxy of the environment is taken either.
    setenv("http_proxy", ("http://" + proxy.host_port()).c_str(), 1);
    http_test_server direct;
    direct.set_response("/d", response::text(200, "direct"));
    auto plain = options_for(direct, "/d");
    plain.proxy = "  ";
    EXPECT_EQ(fetch(plain), "direct");
    plain.proxy.reset();
    EXPECT_EQ(fetch(plain), "direct");
    // Removed so that later tests of this program see no proxy in the environment.
    unsetenv("http_proxy");
    EXPECT_EQ(proxy.request_count(), 1u);
}

}  // namespace
