/*
 * Exercises the HTTP test server through its socket test client. Canned responses are keyed by
 * request target, or come from a handler given each recorded request. The server records every
 * request with its raw bytes, parsed parts and connection number. Tests send requests over one
 * kept-alive connection and then compare server.requests() with what was sent. Response options
 * are each checked from the client side: chunking, padded headers, closing, resetting after a byte
 * count, stalling and delays. stop() is shown to end stalls promptly.
 */
#include "tests/support/http_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using velkora_test::http_test_server;
using velkora_test::response;
using velkora_test::test_client;

TEST(HttpTestServer, KeepsTheConnectionAliveAndRecordsEachRequestAsSent) {
    http_test_server server;
    server.set_response("/a", response::text(200, "first"));
    server.set_response("/b?x=1", response::text(200, "second"));

    test_client client(server.port());
    ASSERT_TRUE(client.connected());
    // The extra header lines are passed as given; the recorded raw text shows the client puts its
    // own Host line first and keeps their order and spelling.
    const auto first = client.get("/a", "X-Lower: one\r\nAccept: */*\r\n");
    const auto second = client.post("/b?x=1", "k=v&w=z");
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "first");
    EXPECT_EQ(second.body, "second");
    // A target with no response set gets 404 and still counts as a request on the same connection,
    // which is why three are recorded.
    EXPECT_EQ(client.get("/missing").status, 404);
    // One accepted connection shows all three requests reused the same socket.
    EXPECT_EQ(server.connections_accepted(), 1);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string host = "Host: " + server.host_port();
    EXPECT_EQ(requests[0].raw,
              "GET /a HTTP/1.1\r\n" + host + "\r\nX-Lower: one\r\nAccept: */*\r\n\r\n");
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/a");
    EXPECT_EQ(requests[0].header_lines,
              (std::vector<std::string>{host, "X-Lower: one", "Accept: */*"}));
    // header() ignores the case of the name: the request sent X-Lower and the look-up asks for
    // x-lower.
    EXPECT_EQ(requests[0].header("x-lower"), "one");
    EXPECT_EQ(requests[1].method, "POST");
    // path() and query() split the target at the question mark, while the key given to
    // set_response was the whole target with its query.
    EXPECT_EQ(requests[1].path(), "/b");
    EXPECT_EQ(requests[1].query(), "x=1");
    EXPECT_EQ(requests[1].body, "k=v&w=z");
    EXPECT_TRUE(requests[1].raw.ends_with("\r\n\r\nk=v&w=z"));
    // This is the only connection and it is numbered 1, so numbering starts at 1.
    EXPECT_EQ(requests[2].connection, 1);
}

TEST(HttpTestServer, DecodesChunkedBodiesBothWaysAndAnswersExpectContinue) {
    std::mutex mutex;
    std::vector<std::string> handled;  // the body of each request the handler was asked about
    http_test_server server([&](const velkora_test::recorded_request& req) {
        {
            std::lock_guard lock(mutex);
            handled.push_back(req.body);
        }
        // With chunk_size 3, the 11-byte echo:abcdef needs several chunks, which the client must
        // join back into one body.
        response r = response::text(200, "echo:" + req.body);
        r.chunked = true;
        r.chunk_size = 3;
        return r;
    });
    test_client client(server.port());
    // The request body comes as two chunks, one carrying an extension, then a zero chunk and a
    // trailer; the server must strip all of this framing to hand abcdef to the handler.
    client.send(
        "POST /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
        "4\r\nabcd\r\n2;ext=1\r\nef\r\n0\r\nTrailer: t\r\n\r\n");
    const auto chunked = client.read_response();
    EXPECT_TRUE(chunked.complete);
    EXPECT_EQ(chunked.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunked.body, "echo:abcdef");

    // The headers carry Expect: 100-continue and the two-byte body follows in a separate send; the
    // handled list shows the handler still receives xy exactly once.
    client.send(
        "POST /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    client.send("xy");
    EXPECT_EQ(client.read_response().body, "echo:xy");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "abcdef");
    // raw keeps the chunk framing, extension and trailer as received, while body holds only the
    // decoded bytes.
    EXPECT_TRUE(
        requests[0].raw.ends_with("\r\n\r\n4\r\nabcd\r\n2;ext=1\r\nef\r\n0\r\nTrailer: t\r\n\r\n"));
    EXPECT_EQ(server.connections_accepted(), 1);
    // handled is read under the same mutex the handler holds while pushing to it.
    std::lock_guard lock(mutex);
    EXPECT_EQ(handled, (std::vector<std::string>{"abcdef", "xy"}));  // asked once, with the body
}

TEST(HttpTestServer, ServesProxyTargetsRedirectsBigHeadersAndClosesOnDemand) {
    http_test_server other;
    http_test_server server;
    // The explicit length of 3 keeps the NUL inside the string; the later check shows the body is
    // not cut at it.
    server.set_response("/page", response::text(200, std::string("a\0b", 3)));
    server.set_response("/moved", response::redirect(302, other.url("/there")));
    server.set_response("/big", response::text(200, "x").padded_headers_to(2100));
    response closing = response::text(200, "bye");
    closing.close = true;
    server.set_response("/close", closing);

    test_client client(server.port());
    // This is an absolute-form target, as a proxy receives; the server still serves /page by its
    // path and records the full target.
    const auto proxied = client.get("http://example.invalid:81/page?q=1");
    EXPECT_EQ(proxied.body, std::string("a\0b", 3));
    EXPECT_EQ(server.last_request().target, "http://example.invalid:81/page?q=1");
    EXPECT_EQ(server.last_request().path(), "/page");
    // The Location value comes from url() on the second server, so the redirect points at a live
    // host and port.
    EXPECT_EQ(client.get("/moved").header("Location"), "http://" + other.host_port() + "/there");

    const auto big = client.get("/big");
    // block rebuilds the header block size: the 19 bytes of status line and blank line, plus each
    // header line with its CRLF; it must reach the 2100 given to padded_headers_to.
    std::size_t block = std::string("HTTP/1.1 200 OK\r\n\r\n").size();
    for (const auto& line : big.header_lines) {
        block += line.size() + 2;
    }
    EXPECT_GE(block, 2100u);
    EXPECT_EQ(big.body, "x");

    const auto closed = client.get("/close");
    // close = true makes the server answer with Connection: close and then hang up.
    EXPECT_EQ(closed.header("Connection"), "close");
    EXPECT_EQ(closed.body, "bye");
    EXPECT_FALSE(client.get("/page").complete);  // the server has hung up
}

TEST(HttpTestServer, SendsGeneratedBodiesAndResetsAfterTheGivenBytes) {
    http_test_server server;
    // with_pattern_body fills the body from pattern_byte(i), so the client can check all 5,000,000
    // bytes without an expected copy.
    server.set_response("/big", response{}.with_pattern_body(5'000'000));
    response cut = response{}.with_pattern_body(100'000);
    // The server aborts the connection after 40,000 bytes, so at most that many of the 100,000
    // reach the client.
    cut.reset_after = 40'000;
    server.set_response("/cut", cut);

    test_client client(server.port());
    const auto big = client.get("/big");
    ASSERT_EQ(big.body.size(), 5'000'000u);
    bool same = true;
    // The loop ends at the first mismatch through same.
    for (std::size_t i = 0; i < big.body.size() && same; ++i) {
        same = big.body[i] == velkora_test::pattern_byte(i);
    }
    EXPECT_TRUE(same);

    const auto broken = client.get("/cut");
    EXPECT_FALSE(broken.complete);
    EXPECT_TRUE(client.was_reset());
    EXPECT_LE(broken.body.size(), 40'000u);
}

TEST(HttpTestServer, ServesOthersWhileOneStallsAndStopEndsTheStall) {
    http_test_server server;
    response stalling = response{}.with_body(std::string(1000, 's'));
    // Together with stall, this pauses the answer after 10 bytes until the server is stopped.
    stalling.stall_after = 10;
    stalling.stall = velkora_test::until_stopped;
    server.set_response("/stall", stalling);
    response silent = response::text(200, "late");
    // With until_stopped as the delay, no byte of this answer leaves before stop().
    silent.delay_before_headers = velkora_test::until_stopped;
    server.set_response("/silent", silent);
    server.set_response("/ok", response::text(200, "ok"));

    std::thread stalled([&] {
        test_client client(server.port());
        EXPECT_FALSE(client.get("/stall").complete);
    });
    std::thread waiting([&] {
        test_client client(server.port());
        EXPECT_FALSE(client.get("/silent").complete);
    });
    // Both held requests are recorded before the third client connects, so /ok is served while the
    // other two are still held.
    ASSERT_TRUE(server.wait_for_requests(2));
    test_client client(server.port());
    EXPECT_EQ(client.get("/ok").body, "ok");
    // Each test_client opens its own connection, hence three.
    EXPECT_EQ(server.connections_accepted(), 3);

    const auto start = std::chrono::steady_clock::now();
    server.stop();
    // stop() must release both held answers well within 2s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    stalled.join();
    waiting.join();
    server.stop();  // idempotent
}

TEST(HttpTestServer, DelaysTheHeadersForTheGivenTimeAndSeesAClientLeaveMeanwhile) {
    http_test_server server;
    response slow = response::text(200, "slow");
    slow.delay_before_headers = 200ms;
    server.set_response("/slow", slow);
    response slower = response::text(200, "slower");
    // 10 s is far longer than the test waits, so this answer is still pending when its client
    // leaves.
    slower.delay_before_headers = 10s;
    server.set_response("/slower", slower);
    test_client client(server.port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.get("/slow").body, "slow");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    // What it held is what the client waited for, less the client's own part.
    EXPECT_GE(server.time_held(), 200ms);
    EXPECT_LE(server.time_held(), waited);
    // A 0ms wait checks the current count without waiting.
    EXPECT_FALSE(server.wait_for_abandoned_answers(1, 0ms))
        << "an answer that went is not abandoned";

    {
        test_client leaving(server.port());
        ASSERT_TRUE(leaving.send("GET /slower HTTP/1.1\r\nHost: x\r\n\r\n"));
        // The request is recorded before the scope ends, so the client closes while the server
        // still holds back the headers.
        ASSERT_TRUE(server.wait_for_requests(2));
    }
    // The client's close at the end of the scope abandons the held /slower answer, and the server
    // notices within 2s, not after the 10 s delay.
    EXPECT_TRUE(server.wait_for_abandoned_answers(1, 2s));
}

}  // namespace
