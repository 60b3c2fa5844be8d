/*
 * Helpers that the HTTP clients share for building a request and handling its response. An address
 * holding a control byte is refused before any request is opened. A header line is added only when
 * the caller's headers do not already carry it. Half-width and full-width blanks are trimmed or
 * removed while stepping whole characters. The raw header block is returned as a fixed-size buffer
 * would hold it. Each "Set-Cookie: " line of a response goes to the shared cookie store, one line
 * at a time.
 */
#include "web/http_client_support.h"

#include <algorithm>
#include <utility>

#include "platform/cookie_store.h"
#include "web/marker_search.h"

namespace web {

namespace {

// Bytes below 0x20 and the byte 0x7F are refused, so a CR or LF in the address cannot end the
// Referer line early.
bool fits_a_header_line(std::string_view url) {
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

constexpr std::string_view set_cookie_name = "Set-Cookie: ";

// Length of the blank (half-width or full-width space) at `at`, 0 when none stands there.
std::size_t blank_at(std::string_view text, std::size_t at) {
    // Precondition: `at` is below text.size(). Both callers loop only while that holds.
    if (text[at] == ' ') {
        return 1;
    }
    if (at + 1 < text.size() && text[at] == '\xA1' && text[at + 1] == '\xA1') {
        return 2;
    }
    return 0;
}

// A byte of 0x80 or above starts a two-byte character, unless it is the last byte. A last byte
// counts alone, so the step never passes the end.
std::size_t character_length(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::unique_ptr<platform::http_request> open_request(std::string_view url,
                                                     platform::http_request_options options) {
    if (!fits_a_header_line(url)) {
        return nullptr;
    }
    return platform::http_request::open(std::move(options));
}

std::string_view text_part(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

// With case ignored, a caller's "accept: text/html\r\n" keeps the default Accept line out.
void append_unless_found(std::string& headers, std::string_view marker, std::string_view line) {
    if (find_text(headers, marker, 0, true) == std::string_view::npos) {
        headers += line;
    }
}

std::string trim_blanks(std::string_view text) {
    // Steps by characters, so that an A1 byte that ends a double-byte character is no blank.
    std::size_t first = text.size();
    // Starting `first` at the size and `end` at 0 makes an empty or all-blank text give "". For
    // example, " ab\xA1\xA1" gives first 1 and end 3, so "ab" is returned.
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t blank = blank_at(text, at);
        const std::size_t length = blank ? blank : character_length(text, at);
        if (!blank) {
            first = std::min(first, at);
            end = at + length;
        }
        at += length;
    }
    return first < end ? std::string(text.substr(first, end - first)) : std::string();
}

std::string without_blanks(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t blank = blank_at(text, at);
        const std::size_t length = blank ? blank : character_length(text, at);
        if (!blank) {
            out += text.substr(at, length);
        }
        at += length;
    }
    return out;
}

std::string raw_header_block(const platform::http_request& request, std::size_t buffer_size) {
    auto block = request.raw_headers();
    // The block must fit with one byte to spare. With 1024, a 1023-byte block is returned, while a
    // 1024-byte block or a missing one gives 1024 blanks.
    if (!block || block->size() + 1 > buffer_size) {
        return std::string(buffer_size, ' ');
    }
    return std::string(text_part(*block));
}

void register_response_cookies(std::string_view header_block, std::string_view address,
                               std::string* accumulator) {
    // Returning early when no line carries the name means the host is never read for a response
    // without cookies.
    if (find_text(header_block, set_cookie_name, 0, true) == std::string_view::npos) {
        return;
    }
    const std::string host = platform::cookie_host(address);
    // An IPv6 address stands in brackets in an address. Without a host, the store takes nothing.
    const std::string url =
        "http://" + (host.find(':') == std::string::npos ? host : '[' + host + ']');
    auto& store = platform::shared_cookie_store();
    while (!header_block.empty()) {
        const std::size_t end = header_block.find('\n');
        std::string_view line = header_block.substr(0, end);
        // A last line without LF empties the block, which ends the loop.
        header_block.remove_prefix(end == std::string_view::npos ? header_block.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // The name may match anywhere in the line. The cookie text is then what follows the line's
        // first 12 bytes.
        if (find_text(line, set_cookie_name, 0, true) == std::string_view::npos) {
            continue;
        }
        const std::string_view cookie_line =
            line.substr(std::min(line.size(), set_cookie_name.size()));
        if (accumulator) {
            // A line without attributes has no ";" to end its pair; the whole line is the pair.
            const std::string pair = text_before_separator(cookie_line, ";");
            *accumulator +=
                (cookie_line.find(';') == std::string_view::npos ? std::string(cookie_line)
                                                                 : pair) +
                ";";
        }
        // The split is at the first "=", so "a=b=c" gives the name "a" and the value "b=c". A line
        // without "=" is added with an empty name.
        const std::size_t equals = cookie_line.find('=');
        if (equals == std::string_view::npos) {
            store.add_from_response(url, "", cookie_line);
        } else {
            store.add_from_response(url, cookie_line.substr(0, equals),
                                    cookie_line.substr(equals + 1));
        }
    }
}

}  // namespace web
