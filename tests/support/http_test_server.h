#pragma once
// A small scriptable HTTP/1.1 server for the tests: it listens on an ephemeral port of 127.0.0.1,
// records every request byte for byte and answers from a script (a handler or canned responses per
// path). It keeps connections alive, serves several at once and can misbehave on demand: delay,
// stall, reset the connection, send huge headers. POSIX sockets and std::thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace velkora_test {

// One request as it reached the server.
struct recorded_request {
    std::string raw;  // request line, header lines and body (chunk framing included) as received
    std::string method;
    std::string target;   // as sent: origin form "/p?q" or absolute form "http://h:p/p?q"
    std::string version;  // "HTTP/1.1"
    std::vector<std::string> header_lines;  // "Name: value", in order, as sent (no CR LF)
    std::string body;                       // decoded (chunked bodies joined)
    int connection = 0;                     // 1-based number of the accepted connection

    // The value of the first header with this name (case-insensitive), trimmed; "" when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    // The target's path without the query, also for an absolute-form target.
    std::string path() const;
    // The target's query (after '?'), "" when none.
    std::string query() const;
};

// Fills `out[0..n)` with the body bytes starting at `offset`; lets a test serve a 50 MB body
// without holding it in memory.
using body_generator = std::function<void(std::size_t offset, char* out, std::size_t n)>;

inline constexpr std::chrono::milliseconds until_stopped{
    -1};  // a delay or stall that only stop() ends

struct response {
    int status = 200;
    std::string reason = "OK";
    std::string status_line;  // when set, sent instead of "HTTP/1.1 <status> <reason>"
    std::vector<std::string> header_lines;  // "Name: value", sent in order (no CR LF)

    // The body: a shared string, or `body_size` bytes from `generator` when it is set.
    std::shared_ptr<const std::string> body;
    body_generator generator;
    std::size_t body_size = 0;

    // Framing the server adds unless `raw_headers` is set: Content-Length (or chunked
    // Transfer-Encoding when `chunked`), and "Connection: close" when `close`.
    bool chunked = false;
    std::size_t chunk_size = 8192;
    bool close = false;        // close the connection after this response
    bool raw_headers = false;  // send only `header_lines`; a body without a length then ends
                               // with the connection (which is closed after it)

    bool drop = false;         // the request is read, then the connection closed without an answer
    bool headers_cut = false;  // the connection is closed before the blank line that ends the
                               // header block
    // How a request that says "Expect: 100-continue" is met, for a canned response (a handler is
    // asked once, with the body, after "100 Continue"): "100 Continue", then the body is read;
    // silence, the body read when it comes; or this response at once, the body never read, and
    // the connection closed.
    enum class expect_answer { continue_first, silence, respond_at_once };
    expect_answer on_expect = expect_answer::continue_first;
    // `until_stopped`: no answer until stop(); a client that closes the connection ends it early.
    std::chrono::milliseconds delay_before_headers{0};
    std::size_t stall_after = 0;         // body bytes sent before the stall
    std::chrono::milliseconds stall{0};  // 0: no stall; `until_stopped`: until stop()
    std::size_t reset_after = static_cast<std::size_t>(-1);  // RST after this many body bytes

    // Helpers that return *this so that a script reads as one expression.
    response& with_header(std::string line);
    response& with_body(std::string text);
    response& with_generated_body(std::size_t size, body_generator gen);
    response& with_pattern_body(std::size_t size);  // pattern_byte(0..size)
    // Adds "X-Pad-N: ..." lines until the header block (status line to the blank line) is at
    // least `total_bytes` long.
    response& padded_headers_to(std::size_t total_bytes);

    std::size_t size() const;  // length of the body
    // The body bytes as a string (also a generated one); for small bodies and checks.
    std::string body_text() const;

    static response text(int status, std::string body,
                         std::string content_type = "text/html; charset=GBK");
    static response redirect(int status, std::string location);
    static response not_found();
};

// Deterministic byte of the pattern body at `offset` (never NUL), for checking big transfers.
char pattern_byte(std::size_t offset);

// A fixed port for a server run by hand; tests use an ephemeral one.
struct listen_port {
    std::uint16_t value = 0;
};

// Listening on the IPv6 loopback address [::1] instead.
struct ipv6_loopback {};

class http_test_server {
  public:
    using handler = std::function<response(const recorded_request&)>;

    // Binds 127.0.0.1 on an ephemeral port and starts serving; without a handler or canned
    // response every request gets 404.
    http_test_server();
    explicit http_test_server(handler h);
    explicit http_test_server(listen_port port);  // throws std::runtime_error when it cannot bind
    explicit http_test_server(ipv6_loopback);     // throws std::runtime_error when it cannot bind
    ~http_test_server();                          // stop()
    http_test_server(const http_test_server&) = delete;
    http_test_server& operator=(const http_test_server&) = delete;

    std::uint16_t port() const { return port_; }
    std::string host_port() const;                         // "127.0.0.1:<port>" or "[::1]:<port>"
    std::string url(std::string_view target = "/") const;  // "http://" + host_port() + target

    // Called from the connection threads, possibly at the same time; replaces any earlier handler.
    void set_handler(handler h);
    // Canned response for a target: an exact match of the target (origin form, or the path and
    // query of an absolute-form one) wins over a match of the path alone. The handler, when set,
    // is asked first; it answers for everything.
    void set_response(std::string target_or_path, response r);
    void clear_responses();

    // Ends delays and stalls, closes every connection and joins every thread. Idempotent.
    void stop();

    std::vector<recorded_request> requests() const;
    std::size_t request_count() const;
    recorded_request last_request() const;  // an empty record when there is none
    void clear_requests();
    // Waits until at least `count` requests were recorded; false on time-out.
    bool wait_for_requests(std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    int connections_accepted() const;
    // How long answers were held back (`delay_before_headers`) in all, as long as the server held
    // them: never less than the delays, and more by however late the server sent them.
    std::chrono::nanoseconds time_held() const;
    // Waits until the clients of at least `count` answers held back (`delay_before_headers`) have
    // closed their connections before the answer went; false on time-out.
    bool wait_for_abandoned_answers(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until every connection accepted has ended (the server has seen it closed, or closed
    // it); false on time-out.
    bool wait_for_connections_to_end(
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  private:
    http_test_server(bool ipv6, std::uint16_t port);

    struct state;
    std::unique_ptr<state> state_;
    std::uint16_t port_ = 0;
    bool ipv6_ = false;
};

// A plain-socket client for checking servers without the program's HTTP layer.
struct received_response {
    bool complete = false;  // false when the connection ended before the whole response
    int status = 0;
    std::vector<std::string> header_lines;            // "Name: value", in order
    std::string body;                                 // decoded
    std::string header(std::string_view name) const;  // first value, case-insensitive
};

class test_client {
  public:
    explicit test_client(std::uint16_t port);  // connects to 127.0.0.1:port; reads time out in 10 s
    ~test_client();
    test_client(const test_client&) = delete;
    test_client& operator=(const test_client&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(std::string_view bytes);
    // Reads one response framed by Content-Length, chunked encoding or the end of the connection.
    received_response read_response(bool head_request = false);
    // Sends "GET <target> HTTP/1.1" with Host and `extra_header_lines` ("Name: value\r\n" each).
    received_response get(std::string_view target, std::string_view extra_header_lines = "");
    // Sends a form POST with Content-Length.
    received_response post(std::string_view target, std::string_view form,
                           std::string_view extra_header_lines = "");
    // True when the server ended the connection with a reset.
    bool was_reset() const { return reset_; }

  private:
    struct buffer;
    int fd_ = -1;
    std::uint16_t port_;
    bool reset_ = false;
    std::unique_ptr<buffer> in_;
};

// A fixture whose tests each get a fresh server in `server`.
class http_test_server_fixture : public ::testing::Test {
  protected:
    http_test_server server;
};

// A GoogleTest environment holding one server for a whole test program, started on demand:
//   ::testing::AddGlobalTestEnvironment(new velkora_test::http_test_server_environment);
//   velkora_test::http_test_server_environment::server().set_response(...);
class http_test_server_environment : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;
    static http_test_server& server();  // starts it when it is not running
};

}  // namespace velkora_test
