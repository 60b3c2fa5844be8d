/*
 * Runs a web request on a worker thread and waits for it with a time limit.
 * web_access_with_timeout writes the request as a web_request_record into a new in-memory file and
 * starts web_access_worker with that file's number. It then waits in short slices, processing
 * events between them. The worker reads the record, performs the request and writes the body, the
 * received cookies and the header block back into the answer slots. Whether the file is still open
 * is the signal between the two: the call closes it on timeout, and the worker then cancels its
 * request and drops its answer.
 */
#include "web/timed_request.h"

#include <chrono>
#include <thread>

#include "platform/ascii_case.h"
#include "platform/hooks.h"
#include "platform/http_request.h"
#include "platform/memory_file.h"
#include "platform/worker_thread.h"
#include "web/code_pages.h"
#include "web/http_client_support.h"
#include "web/marker_search.h"
#include "web/url_parts.h"

namespace web {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view default_agent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";
constexpr std::size_t read_piece = 2048;
constexpr std::size_t header_buffer = 2048;
// How long the waiting thread sleeps at most before it processes its events again.
constexpr milliseconds wait_slice{10};

// Built once, on first use.
const std::string& gbk_true() {
    static const std::string text = utf8_text_to_gbk("真");
    return text;
}

const std::string& gbk_false() {
    static const std::string text = utf8_text_to_gbk("假");
    return text;
}

bool contains_https(std::string_view url) {
    return platform::ascii_lowered(url).find("https://") != std::string::npos;
}

std::string agent_of(std::string_view header_text) {
    // The header name is matched without regard to case.
    if (find_text(header_text, "User-Agent:", 0, true) == std::string_view::npos) {
        return std::string(default_agent);
    }
    // The value up to the next CR LF, trimmed, e.g. "User-Agent: X\r\n" gives "X".
    return trim_blanks(text_between(header_text, "User-Agent:", "\r\n"));
}

// Empties what the worker sends back and writes the record, when the request could not be made.
void write_back_failure(int file_number, web_request_record& record) {
    // Without this the call would read its own URL, method and cookie text back as body, cookies
    // and headers.
    record.slots[0].clear();
    record.slots[1].clear();
    record.slots[5].clear();
    write_request_record(file_number, record);
}

}  // namespace

bool write_request_record(int file_number, const web_request_record& record) {
    // Rewinding first makes each write replace the record from byte 0 and each read start at slot
    // 0.
    return platform::memory_file_rewind(file_number) &&
           platform::memory_file_write_counted(file_number, record.slots.data(),
                                               record.slots.size());
}

bool read_request_record(int file_number, web_request_record& record) {
    return platform::memory_file_rewind(file_number) &&
           platform::memory_file_read_counted(file_number, record.slots.data(),
                                              record.slots.size());
}

const std::string& timeout_message() {
    static const std::string text = utf8_text_to_gbk(
        "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一"
        "些。");
    return text;
}

std::uintptr_t start_worker_thread(void (*routine)(int), int parameter) {
    return platform::start_thread([routine, parameter] { routine(parameter); });
}

void web_access_worker(int file_number) {
    web_request_record record;
    // An unreadable record ends the worker without writing anything back.
    if (!read_request_record(file_number, record)) {
        return;
    }
    const std::string url(text_part(record.slots[0]));
    const bool post = text_part(record.slots[1]) == "POST";
    std::string header_text(text_part(record.slots[3]));
    const std::string& post_data = record.slots[4];
    const std::string cookie_text(text_part(record.slots[5]));
    const bool https = contains_https(url);
    const std::string host = url_host(url);

    platform::http_request_options options;
    options.agent = agent_of(header_text);
    // The proxy slot is tested before it is cut at its first NUL.
    if (!record.slots[2].empty()) {
        options.proxy = std::string(text_part(record.slots[2]));
    }
    options.host = host;
    // Here https always goes to port 443.
    options.port = https ? 443 : url_port(url);
    options.secure = https;
    options.verb = std::string(text_part(record.slots[1]));
    options.target = url_path(url);
    // The store's cookies are used only when no cookie text was given; otherwise the Cookie line
    // below stands in for them.
    options.use_cookie_store = trim_blanks(cookie_text).empty();
    // Redirects are followed only when the slot equals the GBK text for 真 exactly.
    options.follow_redirects = text_part(record.slots[6]) == gbk_true();
    // The call closes the file when it gives up; the request then stops.
    options.cancelled = [file_number] { return !platform::memory_file_is_open(file_number); };
    auto request = open_request(url, std::move(options));
    if (!request) {
        write_back_failure(file_number, record);
        return;
    }

    append_unless_found(header_text, "Accept", page_accept_line);
    append_unless_found(header_text, "Referer", "Referer: " + url + "\r\n");
    append_unless_found(header_text, "Accept-Language", accept_language_line);
    std::string_view body;
    // The POST body is the whole slot, NULs included, so Content-Length counts every byte; type
    // and length lines the caller gave are kept.
    if (post && !post_data.empty()) {
        append_unless_found(header_text, "Content-Type", form_type_line);
        append_unless_found(header_text, "Content-Length",
                            "Content-Length: " + std::to_string(post_data.size()) + "\r\n");
        body = post_data;
    }
    if (!cookie_text.empty()) {
        header_text += "Cookie: " + cookie_text + "\r\n\r\n";
    }
    request->send(header_text, body);

    // The worker does not process events; that is left to the waiting thread.
    std::string received = read_body(*request, read_piece, [] {});
    std::string raw_headers = raw_header_block(*request, header_buffer);
    // After a redirect, the cookies belong to the host that set them, not to the first one.
    const std::string cookie_address = request->response_address();
    request.reset();
    // Checked after reading, so nothing is written into a file the call has already closed.
    if (!platform::memory_file_is_open(file_number)) {
        return;  // given up by the call
    }
    std::string accumulator;
    // The accumulator collects the received cookies for slot 1.
    register_response_cookies(raw_headers, cookie_address, &accumulator);
    record.slots[0] = std::move(received);
    record.slots[1] = std::move(accumulator);
    record.slots[5] = std::move(raw_headers);
    write_request_record(file_number, record);
}

std::string web_access_with_timeout(std::string& url, int method, std::string_view proxy,
                                    std::string_view headers, std::string_view post_data,
                                    std::string_view cookies, int 超时返回,
                                    std::string* response_headers, int charset_conversion,
                                    std::string* received_cookies, bool follow_redirects) {
    // Blanks only decide this check; a URL with blanks around it is used as given.
    if (trim_blanks(url).empty()) {
        return {};
    }
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        url = "http://" + url;
    }
    web_request_record record;
    record.slots = {url,
                    method == 1 ? "POST" : "GET",
                    std::string(proxy),
                    std::string(headers),
                    std::string(post_data),
                    std::string(cookies),
                    follow_redirects ? gbk_true() : gbk_false()};
    // A file whose first write fails is closed again, and the call gives "".
    const int file_number = platform::memory_file_create();
    if (!write_request_record(file_number, record)) {
        platform::memory_file_close(file_number);
        return {};
    }
    // Drops the request's copies while waiting; the answer is read into it later.
    record = {};

    const auto thread = start_worker_thread(&web_access_worker, file_number);
    const auto start = std::chrono::steady_clock::now();
    // Widened before multiplying, e.g. 60 gives 60000 ms. A limit of 0 or less always gives the
    // timeout message, since the first check already finds it passed.
    const milliseconds limit{static_cast<std::int64_t>(超时返回) * 1000};
    bool timed_out = false;
    for (;;) {
        const auto left = limit - std::chrono::duration_cast<milliseconds>(
                                      std::chrono::steady_clock::now() - start);
        // Never negative and never above wait_slice, e.g. 3 ms left waits 3 ms.
        const auto slice = std::clamp(left, milliseconds(0), wait_slice);
        bool ended = false;
        // Without a thread the loop only sleeps until the limit passes, which then gives the
        // timeout message.
        if (thread) {
            ended = platform::wait_for_thread(thread, slice);
        } else {
            std::this_thread::sleep_for(slice);
        }
        // Measured after the wait; when the worker ended and the limit passed together, the
        // timeout is what counts below.
        timed_out = std::chrono::steady_clock::now() - start >= limit;
        platform::pump_events();
        if (ended || timed_out) {
            break;
        }
    }
    // The handle is closed in both cases; a timed-out worker keeps running on its own.
    platform::close_thread_handle(thread);

    if (timed_out) {
        // Closing the file is what tells the worker to stop and not write back.
        platform::memory_file_close(file_number);
        return timeout_message();
    }
    // The read's result is not checked; a failing read leaves the slots empty, which gives "".
    read_request_record(file_number, record);
    platform::memory_file_close(file_number);
    if (response_headers) {
        *response_headers = text_part(record.slots[5]);
    }
    if (received_cookies) {
        *received_cookies = text_part(record.slots[1]);
    }
    if (charset_conversion == 1) {
        return utf8_text_to_gbk(text_part(record.slots[0]));
    }
    if (charset_conversion == 2) {
        return big5_to_gbk_simplified(text_part(record.slots[0]));
    }
    // Without conversion the body is returned whole, bytes after a NUL included.
    return std::move(record.slots[0]);
}

}  // namespace web
