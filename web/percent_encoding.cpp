/*
 * Converts GBK texts to and from percent escapes. Both encoders go through encode_bytes, the UTF-8
 * one after gbk_to_utf8. The decoder turns the escapes back into bytes and reads those bytes as
 * UTF-8.
 */
#include "web/percent_encoding.h"

#include "platform/hooks.h"
#include "web/code_pages.h"

namespace web {
namespace {

bool is_plain(unsigned char c) {
    return (c >= 0x2C && c <= 0x39) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 lowers an ASCII letter, so 'A' and 'a' both give 10, and every character
    // outside 0-9, A-F and a-f gives -1.
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string encode_bytes(std::string_view bytes, bool keep_plain) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (keep_plain && is_plain(c)) {
            result += byte;
        } else {
            result += '%';
            // High nibble first, then low, e.g. 0xB0 gives "%B0".
            result += digits[c >> 4];
            result += digits[c & 0x0F];
        }
        // Long texts must not freeze the window; handlers that run here may encode themselves.
        platform::pump_events();
    }
    return result;
}

}  // namespace

std::string url_encode_gbk(std::string_view text, bool keep_plain) {
    return encode_bytes(text, keep_plain);
}

std::string url_encode_utf8(std::string_view text, bool keep_plain) {
    return encode_bytes(gbk_to_utf8(text), keep_plain);
}

std::string url_decode_utf8(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hexadecimal digits behind it, as in a style rule's "100%", stays.
        const int high = i + 2 < text.size() && text[i] == '%' ? hex_digit_value(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit_value(text[i + 2]) : -1;
        if (low < 0) {
            bytes += text[i];
            continue;
        }
        // "%41" adds 'A'; "%00" is consumed but adds no byte.
        if (const int value = high * 16 + low; value != 0) {
            bytes += static_cast<char>(value);
        }
        // Skips the two digits; the loop's own step passes the second.
        i += 2;
    }
    return utf8_bytes_to_gbk_text(bytes);
}

}  // namespace web
