#include "platform/http_request.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/cookie_store.h"
#include "platform/curl_setup.h"
#include "platform/transfer_loop.h"

namespace platform {
namespace {

using clock = std::chrono::steady_clock;

constexpr long most_redirects = 10;
// How late a waiting caller notices a cancellation, a time-out or its turn to process events.
constexpr std::chrono::milliseconds wait_slice{20};
// A quick answer is waited for as it stands; a longer wait lets the caller's events go on.
constexpr std::chrono::milliseconds quick_answer{50};
// Body bytes held for the reader; beyond them receiving pauses until the reader has taken them.
constexpr std::size_t most_pending = 256 * 1024;

bool ascii_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool valid_host(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return ascii_letter_or_digit(c) || c == '-' || c == '.' || c == '_';
    });
}

// Control bytes, blanks and DEL cannot stand in a request line or a header line.
bool printable(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

bool valid_verb(std::string_view verb) {
    return !verb.empty() && std::all_of(verb.begin(), verb.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::string_view trimmed_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// True when `line` is a header line named `name` (ASCII case ignored).
bool header_named(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           equal_ignoring_ascii_case(line.substr(0, name.size()), name);
}

// "Name:" with nothing but blanks after it, which libcurl would read as "leave this header out".
bool blank_valued(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon != 0 && colon != std::string_view::npos &&
           line.find_first_not_of(" \t", colon + 1) == std::string_view::npos;
}

// The header text as libcurl's list of lines. libcurl sends each entry verbatim, so a line with a
// blank value travels joined to the line before it (to the one after it when it comes first)
// and goes out as given.
std::vector<std::string> header_entries(std::string_view header_text) {
    std::vector<std::string> entries;
    std::string leading;
    std::size_t start = 0;
    while (start < header_text.size()) {
        const std::size_t end =
            std::min(header_text.find_first_of("\r\n", start), header_text.size());
        const std::string_view line = header_text.substr(start, end - start);
        start = end + 1;
        // The body's own length is the only one that goes out.
        if (line.empty() || header_named(line, "Content-Length")) {
            continue;
        }
        if (!blank_valued(line)) {
            entries.push_back(leading.append(line));
            leading.clear();
        } else if (!entries.empty()) {
            entries.back().append("\r\n").append(line);
        } else {
            leading.append(line).append("\r\n");
        }
    }
    return entries;
}

bool redirect_status(long status) {
    return status >= 300 && status < 400 && status != 304;
}

std::atomic<bool> stopped_for_all = false;

}  // namespace

// The request's state, shared between the calling thread and the transfer loop's thread: the
// loop's callbacks fill it under `mutex`, the caller waits on `changed` and takes what came.
struct http_request::impl {
    http_request_options options;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    std::string body;
    std::size_t body_sent = 0;  // the loop's own

    // The caller's own.
    bool sent = false;
    bool concluded = false;
    bool abandoned = false;  // given up: nothing more is read
    std::string taken;       // body bytes taken from `pending`, being read
    std::size_t taken_read = 0;

    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;   // the loop has let go of the transfer
    bool news = false;    // headers or body bytes came in this round of the loop
    std::string pending;  // body bytes delivered by libcurl and not yet taken
    bool paused = false;  // receiving waits until `pending` has been taken
    std::string block;    // the response header block being received
    bool in_block = false;
    long status = 0;
    bool has_location = false;
    // Each sending of a request with a body: it waits for a final response, and only a redirect
    // answering it lets libcurl send the body again.
    bool unanswered_sending = false;
    bool may_rewind = false;
    std::optional<std::string> last_block;
    std::string block_url;     // the address that sent the block being received
    std::string response_url;  // the address that sent `last_block`
    bool final_headers = false;
    bool set_cookie_seen = false;
    clock::time_point last_activity = clock::now();
    curl_off_t uploaded = 0;
    bool uploading = false;

    ~impl() {
        if (sent) {
            std::unique_lock lock(mutex);
            if (!ended) {
                lock.unlock();
                transfer_loop::stop(easy);
            }
        }
        curl_easy_cleanup(easy);
        curl_slist_free_all(header_list);
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto& r = *static_cast<impl*>(self);
        std::string_view line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        std::lock_guard lock(r.mutex);
        r.last_activity = clock::now();
        if (line.starts_with("HTTP/")) {
            r.block.assign(line).append("\r\n");
            r.in_block = true;
            r.has_location = false;
            curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &r.status);
            if (r.status / 100 != 1) {
                r.unanswered_sending = false;
                r.may_rewind = r.options.follow_redirects && redirect_status(r.status);
            }
            char* url = nullptr;
            curl_easy_getinfo(r.easy, CURLINFO_EFFECTIVE_URL, &url);
            r.block_url = url ? url : "";
        } else if (r.in_block && line.empty()) {
            r.in_block = false;
            r.last_block = r.block;
            r.response_url = r.block_url;
            const bool interim =
                r.status / 100 == 1 ||
                (r.options.follow_redirects && r.has_location && redirect_status(r.status));
            r.final_headers = r.final_headers || !interim;
            r.news = true;
        } else if (r.in_block) {
            r.block.append(line).append("\r\n");
            r.has_location = r.has_location || header_named(line, "Location");
            r.set_cookie_seen = r.set_cookie_seen || header_named(line, "Set-Cookie");
        }
        return size * count;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        auto& r = *static_cast<impl*>(self);
        std::lock_guard lock(r.mutex);
        if (r.pending.size() >= most_pending) {
            r.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        r.pending.append(data, size * count);
        r.last_activity = clock::now();
        r.news = true;
        return size * count;
    }

    static std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto& r = *static_cast<impl*>(self);
        const std::size_t n = std::min(size * count, r.body.size() - r.body_sent);
        std::memcpy(buffer, r.body.data() + r.body_sent, n);
        r.body_sent += n;
        return n;
    }

    // Called on the transfer thread before each sending, once the connection stands. Nothing goes
    // out once requests are stopped, whether or not a caller is there to see the stop. A sending
    // with a body that got no final response (its connection died, maybe after the server took
    // it) is not followed by another one.
    static int on_prerequest(void* self, char*, char*, int, int) {
        if (stopped_for_all) {
            return CURL_PREREQFUNC_ABORT;
        }
        auto& r = *static_cast<impl*>(self);
        char* method = nullptr;
        curl_easy_getinfo(r.easy, CURLINFO_EFFECTIVE_METHOD, &method);
        if (method && std::strcmp(method, "GET") == 0) {
            return CURL_PREREQFUNC_OK;  // a redirect turned it into a GET, which may go again
        }
        std::lock_guard lock(r.mutex);
        if (r.unanswered_sending) {
            return CURL_PREREQFUNC_ABORT;
        }
        r.unanswered_sending = true;
        r.may_rewind = false;
        return CURL_PREREQFUNC_OK;
    }

    // Called on the transfer thread for every connection (a proxy's too) once its address is
    // known: once requests are stopped none is opened, so that not even a TCP or TLS handshake
    // goes out.
    static curl_socket_t on_open_socket(void*, curlsocktype, curl_sockaddr* address) {
        if (stopped_for_all) {
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    // libcurl rewinds the body to send it again: after a redirect answering the last sending,
    // which is granted once, or when a reused connection died, which is refused, so that a body
    // the server may already have taken is never sent twice.
    static int on_seek(void* self, curl_off_t offset, int origin) {
        auto& r = *static_cast<impl*>(self);
        std::lock_guard lock(r.mutex);
        if (offset != 0 || origin != SEEK_SET || !r.may_rewind) {
            return CURL_SEEKFUNC_FAIL;
        }
        r.may_rewind = false;
        r.body_sent = 0;
        return CURL_SEEKFUNC_OK;
    }

    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t upload_total,
                           curl_off_t upload_now) {
        auto& r = *static_cast<impl*>(self);
        std::lock_guard lock(r.mutex);
        if (upload_now != r.uploaded) {
            r.uploaded = upload_now;
            r.last_activity = clock::now();
        }
        r.uploading = upload_now < upload_total;
        return 0;
    }

    // On the loop's thread, after each round of work and once when it lets go of the transfer.
    void on_round(bool over) {
        std::lock_guard lock(mutex);
        if (over || news) {
            ended = ended || over;
            news = false;
            changed.notify_all();  // under the lock: the caller may free this state once it ends
        }
    }

    // Under `mutex`.
    bool stalled() const {
        const auto limit = uploading ? options.timeouts.send : options.timeouts.receive;
        return !paused && clock::now() - last_activity > limit;
    }

    // Once the transfer is over: the store learns of the response's cookies.
    void conclude() {
        if (concluded) {
            return;
        }
        concluded = true;
        bool cookies = false;
        {
            std::lock_guard lock(mutex);
            cookies = set_cookie_seen;
        }
        if (cookies && options.use_cookie_store) {
            shared_cookie_store().note_response_cookies();
        }
    }

    void give_up() {
        abandoned = true;
        transfer_loop::stop(easy);
        {
            std::lock_guard lock(mutex);
            ended = true;
            pending.clear();
        }
        taken.clear();
        taken_read = 0;
        conclude();
    }

    bool cancelled() const { return stopped_for_all || (options.cancelled && options.cancelled()); }

    // Waits until `ready()` holds (asked under `mutex`) or the transfer is over; gives it up
    // when it is cancelled or stalls. A wait longer than a moment lets the caller's events go on.
    template <typename Ready>
    void wait_until(Ready ready) {
        const auto started = clock::now();
        std::unique_lock lock(mutex);
        while (!ended && !ready()) {
            changed.wait_for(lock, wait_slice);
            if (ended || ready()) {
                break;
            }
            const bool stall = stalled();
            lock.unlock();
            if (stall || cancelled()) {
                give_up();
                return;
            }
            if (options.while_waiting && clock::now() - started > quick_answer) {
                options.while_waiting();
            }
            lock.lock();
        }
        const bool over = ended;
        lock.unlock();
        if (over) {
            conclude();
        }
    }
};

void set_requests_stopped(bool stopped) {
    stopped_for_all = stopped;
}

bool requests_stopped() {
    return stopped_for_all;
}

std::unique_ptr<http_request> http_request::open(http_request_options options) {
    if (stopped_for_all || !valid_host(options.host) || options.port < 0 || options.port > 65535 ||
        !options.target.starts_with('/') || !printable(options.target) ||
        !valid_verb(options.verb)) {
        return nullptr;
    }
    std::string proxy;
    if (options.proxy && !options.secure) {
        proxy = trimmed_blanks(*options.proxy);
        if (!printable(proxy)) {
            return nullptr;
        }
    }
    // The method's letter case changes nothing of what goes out: libcurl would keep a verb of
    // its own, such as "post", across a redirect that turns a POST into a GET.
    for (const char* known : {"GET", "POST"}) {
        if (equal_ignoring_ascii_case(options.verb, known)) {
            options.verb = known;
        }
    }
    auto state = std::make_unique<impl>();
    state->options = std::move(options);
    auto& o = state->options;
    prepare_curl();
    state->easy = curl_easy_init();
    if (!state->easy) {
        return nullptr;
    }
    shared_cookie_store().attach(state->easy, o.use_cookie_store);

    std::string url = (o.secure ? "https://" : "http://") + o.host;
    if (o.port != 0) {
        url += ':' + std::to_string(o.port);
    }
    url += o.target;
    CURL* easy = state->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, o.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, o.follow_redirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, most_redirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(1, o.timeouts.connect.count())));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(1, o.timeouts.total.count())));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up during a name look-up lets go of the look-up instead of waiting for it.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // Only the proxy the request names, never one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.empty() ? "" : ("http://" + proxy).c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &impl::on_open_socket);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &impl::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &impl::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &impl::on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, state.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Larger pieces from libcurl: fewer hand-overs between the transfer thread and the reader.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(most_pending));
    return std::unique_ptr<http_request>(new http_request(std::move(state)));
}

http_request::http_request(std::unique_ptr<impl> state) : impl_(std::move(state)) {}

http_request::~http_request() = default;

void http_request::send(std::string_view header_text, std::string_view body) {
    auto& r = *impl_;
    if (r.sent) {
        return;
    }
    r.sent = true;
    // Opened before the stop, or cancelled already: nothing goes out and reads give nothing.
    if (r.cancelled()) {
        r.abandoned = true;
        std::lock_guard lock(r.mutex);
        r.ended = true;
        return;
    }
    const auto entries = header_entries(header_text);
    const auto has = [&entries](std::string_view name) {
        return std::any_of(entries.begin(), entries.end(),
                           [name](const std::string& entry) { return header_named(entry, name); });
    };
    for (const std::string& entry : entries) {
        r.header_list = curl_slist_append(r.header_list, entry.c_str());
    }
    // A bare "Name:" keeps libcurl from adding a line of its own.
    for (const char* own : {"Accept", "Content-Type", "Expect"}) {
        if (!has(own)) {
            r.header_list = curl_slist_append(r.header_list, (std::string(own) + ':').c_str());
        }
    }
    CURL* easy = r.easy;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r.header_list);
    if (r.options.verb == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // Handed over piece by piece, so that libcurl can only send it again when on_seek lets it.
        r.body.assign(body);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &impl::on_read);
        curl_easy_setopt(easy, CURLOPT_READDATA, &r);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &impl::on_seek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &r);
        if (r.options.verb != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.options.verb.c_str());
        }
    }
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &impl::on_prerequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &r);
    r.last_activity = clock::now();
    transfer_loop::start(easy, [&r](bool over) { r.on_round(over); });
    r.wait_until([&r] { return r.final_headers || !r.pending.empty(); });
}

std::size_t http_request::read(char* buffer, std::size_t size) {
    auto& r = *impl_;
    if (!r.sent || size == 0 || r.abandoned) {
        return 0;
    }
    // Also when the body keeps coming and the reader never has to wait for it.
    if (r.cancelled()) {
        r.give_up();
        return 0;
    }
    if (r.taken_read == r.taken.size()) {
        r.taken.clear();
        r.taken_read = 0;
        r.wait_until([&r] { return !r.pending.empty(); });
        bool resume = false;
        {
            std::lock_guard lock(r.mutex);
            std::swap(r.taken, r.pending);
            resume = std::exchange(r.paused, false);
            if (resume) {
                r.last_activity = clock::now();
            }
        }
        if (resume) {
            transfer_loop::resume(r.easy);
        }
    }
    const std::size_t count = std::min(size, r.taken.size() - r.taken_read);
    std::memcpy(buffer, r.taken.data() + r.taken_read, count);
    r.taken_read += count;
    return count;
}

std::optional<std::string> http_request::raw_headers() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->last_block;
}

std::string http_request::response_address() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->response_url;
}

}  // namespace platform
