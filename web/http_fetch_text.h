#pragma once
// The simple HTTP client: one plain-HTTP GET or form POST per call, with fixed time-outs of
// 18 seconds, returning the body as a text. Pending events are processed before every piece of
// the body is read. Every failure shows only as an empty result.

#include <optional>
#include <string>
#include <string_view>

namespace web {

// `method`: a POST when it reads "POST" in any letter case (the verb keeps its letters), else a
// GET. `proxy`: present (even empty) sends the request through that HTTP proxy. `headers`: extra
// header lines ending in CR LF; once the request is opened it holds the completed header text as
// sent. `post_data`: the POST body, up to its first NUL. `response_headers`: receives the status
// line and header lines (1024 blanks when they need 1024 bytes or more). Returns the body up to
// its first NUL.
std::string http_fetch_text(std::string_view url, std::string_view method = {},
                            const std::optional<std::string>& proxy = std::nullopt,
                            std::string* headers = nullptr, std::string_view post_data = {},
                            std::string* response_headers = nullptr);

}  // namespace web
