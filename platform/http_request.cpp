#include "platform/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/cookie_store.h"

namespace platform {
namespace {

using clock = std::chrono::steady_clock;

constexpr long most_redirects = 10;
constexpr int poll_slice_ms = 20;  // how late a cancellation, a time-out or an event is noticed
// A quick answer is waited for as it stands; a longer wait lets the caller's events go on.
constexpr std::chrono::milliseconds quick_answer{50};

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
    if (line.size() <= name.size() || line[name.size()] != ':') {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto a = static_cast<unsigned char>(line[i]);
        const auto b = static_cast<unsigned char>(name[i]);
        if (std::tolower(a) != std::tolower(b)) {
            return false;
        }
    }
    return true;
}

bool redirect_status(long status) {
    return status >= 300 && status < 400 && status != 304;
}

// libcurl does not support two threads working on the shared connection cache at once (an
// abandoned worker may still run while the UI thread makes its next request), so every call that
// drives a transfer or hands a connection back runs under this one lock. Listeners and event
// pumps never run under it.
std::mutex& transfer_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

struct http_request::impl {
    http_request_options options;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* header_list = nullptr;
    std::string body;

    bool sent = false;
    bool added = false;
    bool done = false;

    std::string pending;  // body bytes delivered by libcurl and not yet read
    std::size_t pending_read = 0;

    std::string block;  // the response header block being received
    bool in_block = false;
    long status = 0;
    bool has_location = false;
    std::optional<std::string> last_block;
    bool final_headers = false;
    bool set_cookie_seen = false;

    clock::time_point last_activity = clock::now();
    curl_off_t uploaded = 0;
    bool uploading = false;

    ~impl() {
        {
            std::lock_guard lock(transfer_mutex());
            if (added) {
                curl_multi_remove_handle(multi, easy);
            }
            curl_multi_cleanup(multi);
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(header_list);
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto& r = *static_cast<impl*>(self);
        std::string_view line(data, size * count);
        r.last_activity = clock::now();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with("HTTP/")) {
            r.block.assign(line).append("\r\n");
            r.in_block = true;
            r.has_location = false;
            curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &r.status);
        } else if (r.in_block && line.empty()) {
            r.in_block = false;
            r.last_block = r.block;
            const bool interim =
                r.status / 100 == 1 ||
                (r.options.follow_redirects && r.has_location && redirect_status(r.status));
            r.final_headers = r.final_headers || !interim;
        } else if (r.in_block) {
            r.block.append(line).append("\r\n");
            r.has_location = r.has_location || header_named(line, "Location");
            r.set_cookie_seen = r.set_cookie_seen || header_named(line, "Set-Cookie");
        }
        return size * count;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        auto& r = *static_cast<impl*>(self);
        r.pending.append(data, size * count);
        r.last_activity = clock::now();
        return size * count;
    }

    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t upload_total,
                           curl_off_t upload_now) {
        auto& r = *static_cast<impl*>(self);
        if (upload_now != r.uploaded) {
            r.uploaded = upload_now;
            r.last_activity = clock::now();
        }
        r.uploading = upload_now < upload_total;
        return 0;
    }

    // Under the transfer lock.
    void finish() {
        done = true;
        if (added) {
            curl_multi_remove_handle(multi, easy);
            added = false;
        }
    }

    bool stalled() const {
        const auto limit = uploading ? options.timeouts.send : options.timeouts.receive;
        return clock::now() - last_activity > limit;
    }

    // One round of the transfer; false once it has ended (completed, failed or given up).
    bool step() {
        if (done) {
            return false;
        }
        {
            std::lock_guard lock(transfer_mutex());
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    finish();
                }
            }
            if (!done && ((options.cancelled && options.cancelled()) || stalled())) {
                finish();
            }
            if (!done) {
                curl_multi_poll(multi, nullptr, 0, poll_slice_ms, nullptr);
                return true;
            }
        }
        if (set_cookie_seen && options.use_cookie_store) {
            shared_cookie_store().note_response_cookies();
        }
        return false;
    }
};

std::unique_ptr<http_request> http_request::open(http_request_options options) {
    if (!valid_host(options.host) || options.port < 0 || options.port > 65535 ||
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
    auto state = std::make_unique<impl>();
    state->options = std::move(options);
    auto& o = state->options;
    state->easy = curl_easy_init();
    state->multi = curl_multi_init();
    if (!state->easy || !state->multi) {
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
    // Only the proxy the request names, never one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.empty() ? "" : ("http://" + proxy).c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &impl::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &impl::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &impl::on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, state.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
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
    bool has_accept = false;
    bool has_content_type = false;
    bool has_expect = false;
    std::size_t start = 0;
    while (start < header_text.size()) {
        const std::size_t end =
            std::min(header_text.find_first_of("\r\n", start), header_text.size());
        const std::string line(header_text.substr(start, end - start));
        start = end + 1;
        // The body's own length is the only one that goes out.
        if (line.empty() || header_named(line, "Content-Length")) {
            continue;
        }
        has_accept = has_accept || header_named(line, "Accept");
        has_content_type = has_content_type || header_named(line, "Content-Type");
        has_expect = has_expect || header_named(line, "Expect");
        r.header_list = curl_slist_append(r.header_list, line.c_str());
    }
    // A bare "Name:" keeps libcurl from adding a line of its own.
    if (!has_accept) {
        r.header_list = curl_slist_append(r.header_list, "Accept:");
    }
    if (!has_content_type) {
        r.header_list = curl_slist_append(r.header_list, "Content-Type:");
    }
    if (!has_expect) {
        r.header_list = curl_slist_append(r.header_list, "Expect:");
    }
    CURL* easy = r.easy;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r.header_list);
    if (r.options.verb == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        r.body.assign(body);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        if (r.options.verb != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.options.verb.c_str());
        }
    }
    r.last_activity = clock::now();
    {
        std::lock_guard lock(transfer_mutex());
        if (curl_multi_add_handle(r.multi, easy) != CURLM_OK) {
            r.done = true;
            return;
        }
    }
    r.added = true;
    const auto started = clock::now();
    while (!r.final_headers && r.pending.empty() && r.step()) {
        if (r.options.while_waiting && clock::now() - started > quick_answer) {
            r.options.while_waiting();
        }
    }
}

std::size_t http_request::read(char* buffer, std::size_t size) {
    auto& r = *impl_;
    if (!r.sent || size == 0) {
        return 0;
    }
    while (r.pending_read == r.pending.size()) {
        r.pending.clear();
        r.pending_read = 0;
        if (!r.step()) {
            break;
        }
    }
    const std::size_t count = std::min(size, r.pending.size() - r.pending_read);
    std::memcpy(buffer, r.pending.data() + r.pending_read, count);
    r.pending_read += count;
    return count;
}

std::optional<std::string> http_request::raw_headers() const {
    return impl_->last_block;
}

}  // namespace platform
