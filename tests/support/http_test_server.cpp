/*
 * Runs a loopback HTTP/1.1 server for tests: one acceptor thread polls the listening socket and a
 * wake pipe, and each accepted connection gets its own worker thread that reads requests, records
 * them and writes answers until the connection ends. Answers come from a handler when one is set,
 * otherwise from canned responses found by target or path, and each response carries settings for
 * delays, stalls, cut headers, resets and generated bodies that send_response() acts on. All
 * shared state sits behind one mutex, whose condition variable wakes test waits and stop(). stop()
 * shuts down open sockets, wakes the acceptor and joins every thread; test_client reuses the same
 * reading and parsing helpers.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <variant>

namespace velkora_test {

namespace {

// A cap of one mebibyte on a request or response head and on chunk trailer lines; a longer head
// fails the read.
constexpr std::size_t kMaxHeaderBlock = 1 << 20;
// Largest piece of an unchunked body handed to one send_all() call.
constexpr std::size_t kSendPiece = 64 * 1024;

// ASCII case-insensitive comparison for header names and tokens such as "close" and "chunked".
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Name and value of a "Name: value" line; false when the line has no colon.
bool split_header(std::string_view line, std::string_view& name, std::string_view& value) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    // Blanks and tabs around name and value are trimmed, so "Host :  x " gives "Host" and "x".
    name = trim(line.substr(0, colon));
    value = trim(line.substr(colon + 1));
    return true;
}

// The first matching line wins, and a missing header gives "", so an empty value and an absent
// header look alike; has_header_line() tells them apart.
std::string header_value(const std::vector<std::string>& lines, std::string_view name) {
    for (const auto& line : lines) {
        std::string_view n, v;
        if (split_header(line, n, v) && iequals(n, name)) {
            return std::string(v);
        }
    }
    return {};
}

bool has_header_line(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        std::string_view n, v;
        return split_header(line, n, v) && iequals(n, name);
    });
}

// The path and query of a target, also of an absolute-form one.
std::string_view origin_form(std::string_view target) {
    const auto scheme = target.find("://");
    if (scheme == std::string_view::npos || target.starts_with("/")) {
        return target;
    }
    const auto slash = target.find('/', scheme + 3);
    return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
}

bool send_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // Loops over partial sends and retries on EINTR; MSG_NOSIGNAL makes a closed peer return
        // an error instead of raising SIGPIPE. A zero or failed send gives false.
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool send_all(int fd, std::string_view s) {
    return send_all(fd, s.data(), s.size());
}

// Buffered reads from one connection.
class reader {
  public:
    explicit reader(int fd) : fd_(fd) {}

    int fd() const { return fd_; }
    bool was_reset() const { return reset_; }
    // Everything up to the end of the connection.
    void read_to_end(std::string& out) {
        // Fills until the peer closes or a receive fails, then takes whatever is left unconsumed.
        while (fill()) {
        }
        take(buf_.size() - pos_, out);
    }

    // Bytes up to and including `delim`; false when the peer is gone or `limit` is passed.
    bool read_until(std::string_view delim, std::string& out, std::size_t limit) {
        for (;;) {
            // Searches only unconsumed bytes; the limit is checked only when no delimiter is
            // found, so a head already complete in the buffer succeeds whatever its size.
            const auto at = buf_.find(delim, pos_);
            if (at != std::string::npos) {
                return take(at + delim.size() - pos_, out);
            }
            if (buf_.size() - pos_ > limit || !fill()) {
                return false;
            }
        }
    }

    bool read_exact(std::size_t n, std::string& out) {
        while (buf_.size() - pos_ < n) {
            if (!fill()) {
                return false;
            }
        }
        return take(n, out);
    }

  private:
    // Once everything is consumed the buffer is emptied, so it does not keep growing across
    // keep-alive requests.
    bool take(std::size_t n, std::string& out) {
        out.append(buf_, pos_, n);
        pos_ += n;
        if (pos_ == buf_.size()) {
            buf_.clear();
            pos_ = 0;
        }
        return true;
    }

    bool fill() {
        char chunk[16 * 1024];
        for (;;) {
            // Zero means the peer closed; any negative result other than EINTR, including a
            // receive timeout, also gives false, and only ECONNRESET marks a reset.
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                reset_ = got < 0 && errno == ECONNRESET;
                return false;
            }
            // Drops consumed bytes before appending, keeping buf_ to the unread part plus the new
            // chunk.
            if (pos_ > 0) {
                buf_.erase(0, pos_);
                pos_ = 0;
            }
            buf_.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
    }

    // buf_ from pos_ on holds bytes received but not yet taken; reset_ records whether the last
    // failed receive was a reset.
    int fd_;
    std::string buf_;
    std::size_t pos_ = 0;
    bool reset_ = false;
};

// Splits a header block (without its blank line) into its first line and the header lines.
std::string_view split_block(std::string_view block, std::vector<std::string>& lines) {
    // Without any CRLF the whole block is the first line and no header lines are added; each later
    // line, even an empty one, becomes a header line without its CRLF.
    const auto first_end = block.find("\r\n");
    if (first_end != std::string_view::npos) {
        std::string_view rest = block.substr(first_end + 2);
        for (;;) {
            const auto end = rest.find("\r\n");
            lines.emplace_back(rest.substr(0, end));
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 2);
        }
    }
    return block.substr(0, first_end);
}

// Reads a chunked body up to its blank line: decoded into `body`, as received into `raw`.
bool read_chunked(reader& in, std::string& body, std::string& raw) {
    for (;;) {
        std::string size_line;
        if (!in.read_until("\r\n", size_line, 1024)) {
            return false;
        }
        raw += size_line;
        // The size line is hex; strtoull stops at a chunk extension or the CRLF, and an unparsable
        // line reads as 0 and is taken as the last chunk. Example: "1a\r\n" announces 26 bytes.
        const std::size_t size = std::strtoull(size_line.c_str(), nullptr, 16);
        if (size == 0) {
            break;
        }
        std::string data;
        // Reads the data with its closing CRLF, keeping all of it in raw and only the announced
        // bytes in body.
        if (!in.read_exact(size + 2, data)) {
            return false;
        }
        raw += data;
        body.append(data, 0, size);
    }
    for (;;) {  // trailer lines
        std::string line;
        if (!in.read_until("\r\n", line, kMaxHeaderBlock)) {
            return false;
        }
        raw += line;
        // The blank line ends the body; trailer lines before it are kept in raw only.
        if (line == "\r\n") {
            return true;
        }
    }
}

}  // namespace

// ---- recorded_request ----

std::string recorded_request::header(std::string_view name) const {
    return header_value(header_lines, name);
}

bool recorded_request::has_header(std::string_view name) const {
    return has_header_line(header_lines, name);
}

std::string recorded_request::path() const {
    const auto origin = origin_form(target);
    return std::string(origin.substr(0, origin.find('?')));
}

std::string recorded_request::query() const {
    // Everything after the first '?', or "" when there is none.
    const auto origin = origin_form(target);
    const auto q = origin.find('?');
    return q == std::string_view::npos ? std::string() : std::string(origin.substr(q + 1));
}

// ---- response ----

namespace {

// Reason phrases for the statuses used here; any other status gets "Status".
std::string reason_for(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

char pattern_byte(std::size_t offset) {
    // A position-dependent byte in the 75 characters from '0' to 'z', so a generated body can be
    // checked at any offset without storing it: offset 0 gives '0', offset 1 gives '7'.
    return static_cast<char>('0' + (offset * 7 + offset / 4093) % 75);
}

response& response::with_header(std::string line) {
    header_lines.push_back(std::move(line));
    return *this;
}

response& response::with_body(std::string text) {
    // Setting one kind of body clears the other, so size() and send_response() never see both.
    generator = nullptr;
    body_size = text.size();
    body = std::make_shared<const std::string>(std::move(text));
    return *this;
}

response& response::with_generated_body(std::size_t size, body_generator gen) {
    body.reset();
    body_size = size;
    generator = std::move(gen);
    return *this;
}

response& response::with_pattern_body(std::size_t size) {
    return with_generated_body(size, [](std::size_t offset, char* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = pattern_byte(offset + i);
        }
    });
}

response& response::padded_headers_to(std::size_t total_bytes) {
    // Status line, the lines and the blank line; framing lines the server adds only add to it.
    auto block_size = [&] {
        // A built status line is "HTTP/1.1 " plus three digits and a blank, 13 bytes before the
        // reason; the two 2s are its CRLF and the final blank line. Example: 200 OK with no lines
        // gives 19.
        std::size_t n = (status_line.empty() ? 13 + reason.size() : status_line.size()) + 2 + 2;
        for (const auto& line : header_lines) {
            n += line.size() + 2;
        }
        return n;
    };
    // Adds pad lines of 111 bytes with CRLF (for a one-digit i) until the block is big enough, so
    // it can pass total_bytes by up to one pad line.
    for (int i = 1; block_size() < total_bytes; ++i) {
        header_lines.push_back("X-Pad-" + std::to_string(i) + ": " + std::string(100, 'p'));
    }
    return *this;
}

std::size_t response::size() const {
    // A generated body reports its declared size; a response with neither body nor generator has
    // size 0.
    if (generator) {
        return body_size;
    }
    return body ? body->size() : 0;
}

std::string response::body_text() const {
    if (!generator) {
        return body ? *body : std::string();
    }
    // Runs the generator once over the whole size to give the body as a string.
    std::string out(body_size, '\0');
    generator(0, out.data(), out.size());
    return out;
}

response response::text(int status, std::string body_text, std::string content_type) {
    response r;
    r.status = status;
    r.reason = reason_for(status);
    r.with_header("Content-Type: " + std::move(content_type));
    r.with_body(std::move(body_text));
    return r;
}

response response::redirect(int status, std::string location) {
    response r;
    r.status = status;
    r.reason = reason_for(status);
    r.with_header("Location: " + std::move(location));
    // The empty body makes the server add Content-Length: 0, so a kept-alive client knows the
    // redirect has no body.
    r.with_body("");
    return r;
}

response response::not_found() {
    return text(404, "Not Found", "text/plain");
}

// ---- the server ----

struct http_test_server::state {
    int listen_fd = -1;
    int wake[2] = {-1, -1};  // a byte here ends the accept loop
    std::thread acceptor;

    mutable std::mutex mu;
    mutable std::condition_variable cv;  // stop() and new requests
    bool stopping = false;
    bool stopped = false;
    std::vector<std::thread> workers;
    // Sockets of live connections: stop() shuts them down to unblock workers, and each worker
    // erases its own before closing it.
    std::set<int> open_fds;
    handler script;
    // std::less<> lets lookups take a string_view without building a string.
    std::map<std::string, response, std::less<>> canned;
    std::vector<recorded_request> requests;
    int accepted = 0;
    std::size_t abandoned = 0;  // answers held back whose client closed the connection meanwhile
    std::chrono::nanoseconds held{0};  // what hold_answer() took in all

    ~state() {
        // Closes the listening socket and both pipe ends; connection sockets are closed by their
        // workers.
        for (int fd : {listen_fd, wake[0], wake[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void accept_loop();
    void serve(int fd, int number);
    // `body_left`: the request's body was not read (the answer came before it). `chosen`: the
    // answer when it was chosen from the request's head.
    bool read_request(reader& in, recorded_request& req, bool& body_left,
                      std::optional<response>& chosen);
    response answer(const recorded_request& req);
    // What answers `req`: the handler when one is set, else the canned response (404 when none).
    std::variant<handler, response> responder(const recorded_request& req);
    // false when the connection must end (peer gone, reset, or stop()).
    bool send_response(int fd, const response& r, bool head, bool& reset);

    // Sleeps for `d` (`until_stopped`: until stop()); false when stop() came first.
    bool wait(std::chrono::milliseconds d) {
        std::unique_lock lock(mu);
        if (d == until_stopped) {
            cv.wait(lock, [&] { return stopping; });
            return false;
        }
        // wait_for returns the predicate, true when stop() came, so the negation is true only when
        // the full delay passed.
        return !cv.wait_for(lock, d, [&] { return stopping; });
    }

    // Holds an answer back for `d` as wait() does, watching the connection meanwhile: false also
    // when the client closes it first, which counts the answer as abandoned.
    bool hold_answer(int fd, std::chrono::milliseconds d) {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        const auto end = start + d;
        const auto count_held = [&] {
            std::lock_guard lock(mu);
            held += steady_clock::now() - start;
        };
        for (;;) {
            // Rounded up: the answer never goes before the whole delay has passed.
            const auto left = ceil<milliseconds>(end - steady_clock::now());
            if (d != until_stopped && left.count() <= 0) {
                count_held();
                return true;
            }
            // Polls in slices of at most 10 ms, so both stop() and a client close are noticed
            // within one slice; POLLRDHUP reports the peer shutting its side even when no data
            // arrives.
            const int slice =
                d == until_stopped ? 10 : static_cast<int>(std::min<long long>(left.count(), 10));
            pollfd peer{fd, POLLRDHUP, 0};
            const bool closed =
                ::poll(&peer, 1, slice) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR));
            std::lock_guard lock(mu);
            // Time held is added on every exit, under the lock, so time_held() reads a whole sum.
            if (stopping || closed) {
                held += steady_clock::now() - start;
            }
            if (stopping) {
                return false;
            }
            if (closed) {
                ++abandoned;
                // Wakes wait_for_abandoned_answers().
                cv.notify_all();
                return false;
            }
        }
    }
};

http_test_server::http_test_server() : http_test_server(listen_port{}) {}

http_test_server::http_test_server(listen_port port) : http_test_server(false, port.value) {}

http_test_server::http_test_server(ipv6_loopback) : http_test_server(true, 0) {}

http_test_server::http_test_server(bool ipv6, std::uint16_t port)
    : state_(std::make_unique<state>()), ipv6_(ipv6) {
    auto& s = *state_;
    // Port 0 lets the system choose; getsockname below reads the port actually bound.
    s.listen_fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    if (s.listen_fd < 0 || ::pipe2(s.wake, O_CLOEXEC) != 0 ||
        ::setsockopt(s.listen_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        // When this or the bind below throws, the state's destructor still closes the descriptors
        // opened so far, and no thread has started yet.
        throw std::runtime_error("http_test_server: no socket");
    }
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (ipv6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(addr);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        in6.sin6_port = htons(port);
        len = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(addr);
        in4.sin_family = AF_INET;
        in4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in4.sin_port = htons(port);
        len = sizeof in4;
    }
    if (::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(s.listen_fd, 64) != 0 ||
        ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("http_test_server: cannot listen");
    }
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(addr).sin6_port
                       : reinterpret_cast<sockaddr_in&>(addr).sin_port);
    // The acceptor refers to the state object, which keeps one address inside the unique_ptr until
    // stop() has joined it.
    s.acceptor = std::thread([&s] { s.accept_loop(); });
}

http_test_server::http_test_server(handler h) : http_test_server() {
    set_handler(std::move(h));
}

http_test_server::~http_test_server() {
    stop();
}

std::string http_test_server::host_port() const {
    // IPv6 addresses are bracketed so the result fits in a URL: "[::1]:8080".
    return (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

std::string http_test_server::url(std::string_view target) const {
    return "http://" + host_port() + std::string(target);
}

void http_test_server::set_handler(handler h) {
    std::lock_guard lock(state_->mu);
    state_->script = std::move(h);
}

void http_test_server::set_response(std::string target_or_path, response r) {
    std::lock_guard lock(state_->mu);
    // A later response for the same target replaces the earlier one.
    state_->canned.insert_or_assign(std::move(target_or_path), std::move(r));
}

void http_test_server::clear_responses() {
    std::lock_guard lock(state_->mu);
    state_->canned.clear();
}

void http_test_server::stop() {
    auto& s = *state_;
    {
        std::lock_guard lock(s.mu);
        // Only the first call shuts things down; later calls, including the destructor's, return
        // at once.
        if (s.stopped) {
            return;
        }
        s.stopped = true;
        s.stopping = true;
        // Shutting down each open socket ends the recv of workers blocked on it.
        for (int fd : s.open_fds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // The lock is already released, so workers that are ending can take it to erase their sockets
    // while stop() joins them.
    s.cv.notify_all();
    const char byte = 1;
    // The wake byte ends the acceptor's poll.
    [[maybe_unused]] const auto ignored = ::write(s.wake[1], &byte, 1);
    s.acceptor.join();
    // No new workers after the acceptor has ended.
    for (auto& worker : s.workers) {
        worker.join();
    }
    s.workers.clear();
}

std::vector<recorded_request> http_test_server::requests() const {
    std::lock_guard lock(state_->mu);
    // Returns a copy, so a test can keep it while workers go on recording.
    return state_->requests;
}

std::size_t http_test_server::request_count() const {
    std::lock_guard lock(state_->mu);
    return state_->requests.size();
}

recorded_request http_test_server::last_request() const {
    std::lock_guard lock(state_->mu);
    // An empty request when nothing has arrived yet.
    return state_->requests.empty() ? recorded_request{} : state_->requests.back();
}

void http_test_server::clear_requests() {
    std::lock_guard lock(state_->mu);
    state_->requests.clear();
}

bool http_test_server::wait_for_requests(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mu);
    // Woken on each recorded request; true once at least count have arrived, false on timeout.
    return state_->cv.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

int http_test_server::connections_accepted() const {
    std::lock_guard lock(state_->mu);
    return state_->accepted;
}

std::chrono::nanoseconds http_test_server::time_held() const {
    std::lock_guard lock(state_->mu);
    return state_->held;
}

bool http_test_server::wait_for_abandoned_answers(std::size_t count,
                                                  std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, timeout, [&] { return state_->abandoned >= count; });
}

bool http_test_server::wait_for_connections_to_end(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mu);
    // True once every worker has erased its socket, that is, all connections have ended.
    return state_->cv.wait_for(lock, timeout, [&] { return state_->open_fds.empty(); });
}

void http_test_server::state::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // No timeout: only the wake pipe or a new connection wakes it.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The wake pipe wins over a pending connection, so nothing new is served after stop()
        // writes to it.
        if (fds[1].revents != 0) {
            return;
        }
        // A failed accept, such as a connection reset before it was taken, is skipped.
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mu);
        // Checked under the lock stop() takes, so a socket accepted during stop() is closed rather
        // than left out of open_fds.
        if (stopping) {
            ::close(fd);
            return;
        }
        // Headers and body go out in separate writes; no waiting for delayed acknowledgements.
        const int no_delay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
        open_fds.insert(fd);
        const int number = ++accepted;
        // Workers capture this; stop() joins them before the state can be destroyed.
        workers.emplace_back([this, fd, number] { serve(fd, number); });
    }
}

void http_test_server::state::serve(int fd, int number) {
    reader in(fd);
    bool reset = false;
    for (;;) {
        recorded_request req;
        // Connections are numbered from 1 in accept order, and every request on one connection
        // carries its number.
        req.connection = number;
        bool body_left = false;
        std::optional<response> chosen;
        if (!read_request(in, req, body_left, chosen)) {
            break;
        }
        const bool head = req.method == "HEAD";
        // The connection ends after this answer when the client asked for close, or spoke HTTP/1.0
        // without keep-alive.
        const bool client_closes =
            iequals(req.header("Connection"), "close") ||
            (req.version == "HTTP/1.0" && !iequals(req.header("Connection"), "keep-alive"));
        // A response chosen while handling Expect is used as is; otherwise the handler or a canned
        // response is asked now, with the whole request.
        const response r = chosen ? std::move(*chosen) : answer(req);
        {
            // Recorded before the answer goes out, so a test waiting for requests sees it even
            // while the answer is delayed or never sent.
            std::lock_guard lock(mu);
            requests.push_back(std::move(req));
        }
        cv.notify_all();
        // Raw headers without Content-Length or Transfer-Encoding can only be delimited by closing
        // the connection.
        const bool ends_with_close =
            r.close || (r.raw_headers && !has_header_line(r.header_lines, "Content-Length") &&
                        !has_header_line(r.header_lines, "Transfer-Encoding"));
        // An unread body would be parsed as the next request, so body_left also ends the
        // connection.
        if (!send_response(fd, r, head, reset) || ends_with_close || client_closes || body_left) {
            break;
        }
    }
    {
        std::lock_guard lock(mu);
        // Erased before the close below, so stop() never shuts down a descriptor number that may
        // already be reused.
        open_fds.erase(fd);
    }
    cv.notify_all();
    // A zero linger timeout makes close() send a reset instead of a normal end; otherwise the
    // write side is shut first so the client reads the end of the stream.
    if (reset) {
        const linger abort_on_close{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    } else {
        ::shutdown(fd, SHUT_WR);
    }
    ::close(fd);
}

bool http_test_server::state::read_request(reader& in, recorded_request& req, bool& body_left,
                                           std::optional<response>& chosen) {
    std::string head;
    // A head over kMaxHeaderBlock, or a peer that closes first, ends the connection without
    // recording a request.
    if (!in.read_until("\r\n\r\n", head, kMaxHeaderBlock)) {
        return false;
    }
    req.raw = head;
    std::string_view block(head);
    // Drops the final CRLFCRLF; the request line and header lines are split at the remaining
    // CRLFs.
    block.remove_suffix(4);
    const std::string_view request_line = split_block(block, req.header_lines);
    const auto sp1 = request_line.find(' ');
    // The method runs up to the first blank and the version starts after the last, so the target
    // may hold blanks: "GET /a b HTTP/1.1" gives "/a b". A line with one blank or none ends the
    // connection.
    const auto sp2 = request_line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) {
        return false;
    }
    req.method = request_line.substr(0, sp1);
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = request_line.substr(sp2 + 1);
    if (iequals(req.header("Expect"), "100-continue")) {
        // A handler is asked once, with the body, so the body is always asked for.
        if (auto who = responder(req); auto* canned_response = std::get_if<response>(&who)) {
            chosen = std::move(*canned_response);
        }
        // A handler leaves chosen empty and always gets 100 Continue; a canned response picks
        // between continuing, silence and answering before the body.
        switch (chosen ? chosen->on_expect : response::expect_answer::continue_first) {
            case response::expect_answer::continue_first:
                if (!send_all(in.fd(), "HTTP/1.1 100 Continue\r\n\r\n")) {
                    return false;
                }
                break;
            // No interim answer: the body is read only if the client sends it anyway.
            case response::expect_answer::silence:
                break;
            case response::expect_answer::respond_at_once:
                body_left = true;
                return true;
        }
    }
    if (iequals(req.header("Transfer-Encoding"), "chunked")) {
        if (!read_chunked(in, req.body, req.raw)) {
            return false;
        }
    } else if (req.has_header("Content-Length")) {
        // A non-numeric length reads as 0 and no body is read; without either header the request
        // has no body.
        const std::size_t length = std::strtoull(req.header("Content-Length").c_str(), nullptr, 10);
        if (!in.read_exact(length, req.body)) {
            return false;
        }
        // raw ends as the head followed by the body as received; for chunked bodies read_chunked()
        // appends the chunk framing too.
        req.raw += req.body;
    }
    return true;
}

std::variant<http_test_server::handler, response> http_test_server::state::responder(
    const recorded_request& req) {
    // The handler is copied out under the lock and called outside it in answer(), so a slow
    // handler does not block setters or other connections.
    std::lock_guard lock(mu);
    if (script) {
        return script;
    }
    // The exact target first, then the path: "/f?kw=a" tries "/f?kw=a" and then "/f".
    auto it = canned.find(origin_form(req.target));
    if (it == canned.end()) {
        it = canned.find(req.path());
    }
    return it != canned.end() ? it->second : response::not_found();
}

response http_test_server::state::answer(const recorded_request& req) {
    auto who = responder(req);
    if (auto* h = std::get_if<handler>(&who)) {
        return (*h)(req);
    }
    return std::get<response>(std::move(who));
}

bool http_test_server::state::send_response(int fd, const response& r, bool head, bool& reset) {
    // drop answers nothing and ends the connection; the request is already recorded.
    if (r.drop) {
        return false;
    }
    if (r.delay_before_headers.count() != 0 && !hold_answer(fd, r.delay_before_headers)) {
        return false;
    }
    const std::size_t total = r.size();
    // A custom status_line is sent as it stands; otherwise one is built from status and reason.
    std::string block = r.status_line.empty()
                            ? "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason
                            : r.status_line;
    block += "\r\n";
    for (const auto& line : r.header_lines) {
        block += line + "\r\n";
    }
    // Framing headers are added only when absent; raw_headers sends exactly the configured lines.
    if (!r.raw_headers) {
        if (r.chunked && !has_header_line(r.header_lines, "Transfer-Encoding")) {
            block += "Transfer-Encoding: chunked\r\n";
        } else if (!r.chunked && !has_header_line(r.header_lines, "Content-Length")) {
            block += "Content-Length: " + std::to_string(total) + "\r\n";
        }
        if (r.close && !has_header_line(r.header_lines, "Connection")) {
            block += "Connection: close\r\n";
        }
    }
    // Sends the head without its final blank line and ends the connection, whether or not that
    // send worked.
    if (r.headers_cut) {
        send_all(fd, block);
        return false;
    }
    block += "\r\n";
    if (!send_all(fd, block)) {
        return false;
    }
    // HEAD gets the head alone, with Content-Length still giving the full body size.
    if (head) {
        return true;
    }

    std::string piece_buf;
    // stalled starts true when there is no stall, so the pause happens at most once per response.
    bool stalled = r.stall.count() == 0;
    std::size_t sent = 0;
    for (;;) {
        // Checked before each piece, so reset_after 0 resets right after the head, and reset_after
        // equal to the total resets after the full body.
        if (sent == r.reset_after) {
            reset = true;
            return false;
        }
        if (!stalled && sent == r.stall_after) {
            stalled = true;
            if (!wait(r.stall)) {
                return false;
            }
        }
        if (sent == total) {
            break;
        }
        // Pieces are cut so that sent lands exactly on the reset and stall points. Example: total
        // 100000, stall_after 70000, no chunking: 65536 bytes, then 4464, the pause, then 30000.
        std::size_t limit = total;
        if (r.reset_after > sent) {
            limit = std::min(limit, r.reset_after);
        }
        if (!stalled && r.stall_after > sent) {
            limit = std::min(limit, r.stall_after);
        }
        const std::size_t n = std::min(limit - sent, r.chunked ? r.chunk_size : kSendPiece);
        const char* data = nullptr;
        // Generated bodies are produced piece by piece, so a large body is never held in memory
        // whole.
        if (r.generator) {
            piece_buf.resize(n);
            r.generator(sent, piece_buf.data(), n);
            data = piece_buf.data();
        } else {
            data = r.body->data() + sent;
        }
        if (r.chunked) {
            char size_line[32];
            // Each piece is one chunk with its size in lowercase hex: 4096 bytes go out as
            // "1000\r\n".
            const int len = std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
            if (!send_all(fd, size_line, static_cast<std::size_t>(len))) {
                return false;
            }
        }
        if (!send_all(fd, data, n) || (r.chunked && !send_all(fd, "\r\n"))) {
            return false;
        }
        sent += n;
    }
    // A chunked body ends with the zero-size chunk and no trailers.
    return !r.chunked || send_all(fd, "0\r\n\r\n");
}

// ---- test_client ----

struct test_client::buffer : reader {
    using reader::reader;
};

std::string received_response::header(std::string_view name) const {
    return header_value(header_lines, name);
}

test_client::test_client(std::uint16_t port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const timeval timeout{10, 0};
    // On any failure fd_ is -1, so send() returns false and read_response() an empty response; the
    // 10 s receive timeout ends a read when the server never answers.
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }
    // The buffer is created even when fd_ is -1; read_response() checks fd_ before reading through
    // it.
    in_ = std::make_unique<buffer>(fd_);
}

test_client::~test_client() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool test_client::send(std::string_view bytes) {
    return fd_ >= 0 && send_all(fd_, bytes);
}

received_response test_client::read_response(bool head_request) {
    received_response out;
    std::string head;
    if (fd_ < 0 || !in_->read_until("\r\n\r\n", head, kMaxHeaderBlock)) {
        reset_ = in_->was_reset();
        return out;
    }
    std::string_view block(head);
    block.remove_suffix(4);
    const auto status_line = split_block(block, out.header_lines);
    const auto sp = status_line.find(' ');
    if (sp != std::string_view::npos) {
        // The three characters after the first blank: "HTTP/1.1 404 Not Found" gives 404, and an
        // unparsable code gives 0.
        out.status = std::atoi(std::string(status_line.substr(sp + 1, 3)).c_str());
    }
    // An interim 100 Continue is skipped and the real answer is read in its place.
    if (out.status == 100) {
        return read_response(head_request);
    }
    // HEAD answers, 204 and 304 have no body whatever their headers say.
    const bool bodyless = head_request || out.status == 204 || out.status == 304;
    const std::string length = out.header("Content-Length");
    std::string raw;
    if (bodyless) {
        out.complete = true;
    } else if (iequals(out.header("Transfer-Encoding"), "chunked")) {
        out.complete = read_chunked(*in_, out.body, raw);
    } else if (!length.empty()) {
        out.complete = in_->read_exact(std::strtoull(length.c_str(), nullptr, 10), out.body);
    } else {
        // Without a length or chunking the body runs to the end of the connection and is complete
        // unless it ended in a reset.
        in_->read_to_end(out.body);
        out.complete = !in_->was_reset();
    }
    reset_ = in_->was_reset();
    return out;
}

received_response test_client::get(std::string_view target, std::string_view extra_header_lines) {
    // extra_header_lines goes in before the blank line, so each of its lines needs its own CRLF.
    send("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
         "\r\n" + std::string(extra_header_lines) + "\r\n");
    return read_response();
}

received_response test_client::post(std::string_view target, std::string_view form,
                                    std::string_view extra_header_lines) {
    send("POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(form.size()) + "\r\n" + std::string(extra_header_lines) + "\r\n" +
         std::string(form));
    return read_response();
}

// ---- environment ----

namespace {
std::mutex environment_mu;
std::unique_ptr<http_test_server> environment_server;
}  // namespace

void http_test_server_environment::SetUp() {
    // Creates the shared server before the first test.
    server();
}

void http_test_server_environment::TearDown() {
    std::lock_guard lock(environment_mu);
    // Destroying the server stops it and joins its threads; a later server() call would create a
    // new one.
    environment_server.reset();
}

http_test_server& http_test_server_environment::server() {
    std::lock_guard lock(environment_mu);
    // Created once, on first use, under environment_mu; the same server is returned until
    // TearDown().
    if (!environment_server) {
        environment_server = std::make_unique<http_test_server>();
    }
    return *environment_server;
}

}  // namespace velkora_test
