#pragma once
// One HTTP or HTTPS request over libcurl, in the three steps the clients take: open (nothing is
// sent yet), send the header text and body and wait for the response headers, then read the body
// piece by piece. Every request uses the process's cookie store and name cache
// (shared_cookie_store()) and runs on the one transfer thread (transfer_loop.h), which keeps the
// connections, so keep-alive connections are reused across requests and threads, and a request
// waiting on a slow server never holds up another one. A request with a body goes out once on
// each hop: when its connection dies before the answer, it fails rather than go out again, and
// the body is sent again only for a redirect answering that very sending.
// Redirects are followed (http to https too) unless the request says not to; certificates are
// always verified. Nothing waits for ever: each request has connect and idle time-outs, and a
// request given up lets go at once, also during a slow name look-up.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct http_timeouts {
    std::chrono::milliseconds connect{30000};  // name look-up and connection
    std::chrono::milliseconds send{60000};     // longest pause while the request goes out
    std::chrono::milliseconds receive{60000};  // longest pause while waiting for the response
    std::chrono::milliseconds total{600000};   // the whole request, so a trickle cannot hold it
};

struct http_request_options {
    std::string agent;                 // the User-Agent line, unless the header text holds one
    std::optional<std::string> proxy;  // an HTTP proxy ("host" or "host:port") for http requests;
                                       // a blank text means none
    std::string host;                  // a host name or IPv4 address
    int port = 0;                      // 0: the scheme's default port
    bool secure = false;               // https
    std::string verb = "GET";
    std::string target = "/";      // path and query; must start with "/"
    bool use_cookie_store = true;  // send the store's cookies for the host and keep the response's
    bool follow_redirects = true;
    http_timeouts timeouts;
    // Asked while the request waits and at every read; when it answers true the request stops as
    // if it failed, and reads give nothing more.
    std::function<bool()> cancelled;
    // Called again and again (at least every 50 ms) while send() or read() has waited longer than a
    // moment for the response or the next piece of the body, so that a silent server cannot
    // freeze the calling thread's window.
    std::function<void()> while_waiting;
};

// While `stopped` holds, nothing more goes out: the program is ending, and nothing more may be
// sent in its user's name. From the moment of the stop the transfer thread opens no connection
// and sends no request that it has not sent yet (also one still in its name look-up, whether or
// not its caller is waiting), and every waiting caller gives up at once.
void set_requests_stopped(bool stopped);
bool requests_stopped();

class http_request {
  public:
    // Nothing when the host or the target holds bytes that cannot travel in a request line
    // (control bytes, blanks, CR, LF, URL delimiters in the host), the host is empty, or requests
    // are stopped.
    static std::unique_ptr<http_request> open(http_request_options options);
    ~http_request();
    http_request(const http_request&) = delete;
    http_request& operator=(const http_request&) = delete;

    // Sends the request: `header_text` holds header lines ending in CR LF (a line without its
    // CR LF, empty lines and stray CR or LF bytes are taken as line ends too), sent as given, a
    // line whose value is blank included, as long as one line has a value; `body`, when the
    // verb is not GET, is sent with a Content-Length of its own size, replacing any such line of
    // the header text. Returns once the headers of the final response are in, or the request has
    // failed (reads then give nothing). Sends nothing when requests are stopped or the request's
    // cancel already answers true. Call once.
    void send(std::string_view header_text, std::string_view body);

    // Reads up to `size` bytes of the body; 0 at its end, and after a failure or time-out.
    std::size_t read(char* buffer, std::size_t size);

    // The final response's status line and header lines, each ending in CR LF; nothing when no
    // response came.
    std::optional<std::string> raw_headers() const;

    // The address that sent the header block raw_headers() gives, after any redirect
    // ("scheme://host:port/..."), where its cookies belong; empty when no response came.
    std::string response_address() const;

  private:
    struct impl;
    explicit http_request(std::unique_ptr<impl> state);
    std::unique_ptr<impl> impl_;
};

}  // namespace platform
