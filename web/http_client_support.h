#pragma once
// Pieces that the three HTTP clients share: the header lines they complete a request with, blank
// trimming, the raw header block in a buffer of fixed size, and the registration of the cookies
// that a response's "Set-Cookie: " lines carry.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http_request.h"

namespace web {

// The browser's agent that the simple and the page-access clients give.
inline constexpr std::string_view browser_agent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// The Accept line that the page-access and the time-limited clients add.
inline constexpr std::string_view page_accept_line =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";

inline constexpr std::string_view accept_language_line = "Accept-Language: zh-cn\r\n";
inline constexpr std::string_view form_type_line =
    "Content-Type: application/x-www-form-urlencoded\r\n";

// Opens the request for `url`; nothing when `url` holds a byte that cannot stand in a header line
// (the clients send the address as their Referer line too), or when the layer refuses it.
std::unique_ptr<platform::http_request> open_request(std::string_view url,
                                                     platform::http_request_options options);

// The bytes of a text up to its first NUL.
std::string_view text_part(std::string_view bytes);

// Appends `line` to `headers` unless `marker` occurs in it (ASCII case ignored, never from the
// second byte of a double-byte character).
void append_unless_found(std::string& headers, std::string_view marker, std::string_view line);

// `text` without its leading and trailing half-width (0x20) and full-width (A1 A1) spaces.
std::string trim_blanks(std::string_view text);

// `text` without any half-width or full-width space.
std::string without_blanks(std::string_view text);

// The raw header block as a buffer of `buffer_size` bytes filled with blanks would hold it: the
// block when it fits with its terminating NUL, else the blanks.
std::string raw_header_block(const platform::http_request& request, std::size_t buffer_size);

// Registers every cookie of the block's "Set-Cookie: " lines (ASCII case ignored) with the cookie
// store, for "http://" + the host of `address` (the address that sent the block, its host read as
// the store reads it), in the order of the lines; nothing when that host cannot be read. Appends
// each line's name=value pair and ";" to `accumulator` when one is given.
void register_response_cookies(std::string_view header_block, std::string_view address,
                               std::string* accumulator = nullptr);

// Reads the whole body of `request` (a platform::http_request, or anything read the same way) in
// pieces of at most `piece` bytes, calling `before_piece` before each read, the last one included.
template <typename Request, typename BeforePiece>
std::string read_body(Request& request, std::size_t piece, BeforePiece before_piece) {
    std::string body;
    std::string buffer(piece, '\0');
    for (;;) {
        before_piece();
        const std::size_t count = request.read(buffer.data(), piece);
        if (count == 0) {
            return body;
        }
        body.append(buffer, 0, count);
    }
}

}  // namespace web
