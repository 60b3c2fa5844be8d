#pragma once
// The time-limited HTTP client: the request runs on a worker thread of its own while the calling
// thread waits with its events going on; when the limit passes first, the call returns a fixed
// message in place of the body and lets the worker go, which stops its request and ends by
// itself without touching anything of the call.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace web {

// The request and its answer as they travel between the call and its worker, through an
// in-memory file: each slot as a 4-byte little-endian byte count and its bytes.
//   slot  to the worker               back to the call
//   0     the URL                     the body
//   1     "POST" or "GET"             the received cookies (name=value; each)
//   2     the proxy                   -
//   3     the extra header lines      -
//   4     the POST body               -
//   5     the cookie text to send     the raw response header block
//   6     follow redirects: 真 or 假  -
struct web_request_record {
    std::array<std::string, 7> slots;
};

// Writes or reads the record from the start of the in-memory file; false when that fails.
bool write_request_record(int file_number, const web_request_record& record);
bool read_request_record(int file_number, web_request_record& record);

// The GBK message returned in place of the body when the limit passes (94 bytes).
const std::string& timeout_message();

// `url` (in/out): "http://" is put in front unless it starts with "http://" or "https://"; a
// blank one gives "" at once. `method` 1: POST, else GET. `proxy`: an HTTP proxy for http
// requests. `headers`: extra header lines ending in CR LF (a User-Agent line among them replaces
// the client's agent). `cookies`: sent on a Cookie line in place of the store's cookies.
// `超时返回`: the limit in seconds. `response_headers` and `received_cookies`: written only when
// the worker ended in time. `charset_conversion`: 1 UTF-8 to GBK, 2 Big5 to simplified GBK.
// Returns the body, timeout_message() when the limit passed, or "" on failure.
std::string web_access_with_timeout(std::string& url, int method = 0, std::string_view proxy = {},
                                    std::string_view headers = {}, std::string_view post_data = {},
                                    std::string_view cookies = {}, int 超时返回 = 60,
                                    std::string* response_headers = nullptr,
                                    int charset_conversion = 0,
                                    std::string* received_cookies = nullptr,
                                    bool follow_redirects = true);

// Starts `routine(parameter)` on a new thread; its handle, or 0 when none could be started.
std::uintptr_t start_worker_thread(void (*routine)(int), int parameter = 0);

// The worker's thread routine: performs the request of the record in the in-memory file and
// writes the answer back into it, unless the file was closed (the call gave up) meanwhile.
void web_access_worker(int file_number);

}  // namespace web
