#pragma once
// The page-access client: one GET or POST per call with an optional proxy, extra header lines, a
// cookie text and a conversion of the body's character set; the response's cookies are registered
// with the shared store. Pending events are processed before every piece of the body is read.

#include <string>
#include <string_view>

namespace web {

// `url` (in/out): trimmed of blanks and given "http://" when it starts with neither "http://" nor
// "https://". `访问方式`: 0 GET, 1 POST; any other value is refused with a message box and gives
// "". `proxy`: an HTTP proxy, none when blank. `headers` (in/out): extra header lines ending in
// CR LF; holds the completed header text once the request is sent. `post_data`: the POST body up
// to its first NUL. `cookies`: sent on a Cookie line of its own when not empty.
// `charset_conversion`: 1 UTF-8 to GBK, 2 Big5 to simplified GBK (the body up to its first NUL).
// `response_headers`: the raw response headers (2048 blanks when they need 2048 bytes or more).
// Returns the body's bytes; "" on every failure.
std::string 网页_访问(std::string& url, int 访问方式 = 0, std::string_view proxy = {},
                      std::string* headers = nullptr, std::string_view post_data = {},
                      std::string_view cookies = {}, int charset_conversion = 0,
                      std::string* response_headers = nullptr);

// A GET of `url` with every option left out; the body up to its first NUL.
std::string fetch_page_text(std::string_view url);

}  // namespace web
