#include "web/json_unescape.h"

#include <algorithm>
#include <optional>

#include "web/code_pages.h"
#include "web/marker_search.h"

namespace web {
namespace {

// Apostrophes are carried as "’" and CR LF pairs as "{$}" through the decoding, as the texts of
// the pages expect, and turned back at the end.
constexpr std::string_view right_quote = "\xA1\xAF";  // "’" in GBK
constexpr std::string_view line_break_placeholder = "{$}";

std::u16string to_units(std::string_view gbk) {
    const std::string bytes = codepage_to_utf16(gbk, 936);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(low | high << 8);
    }
    if (!units.empty() && units.back() == u'\0') {
        units.pop_back();
    }
    return units;
}

std::string to_gbk(std::u16string_view units) {
    std::string bytes;
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return utf16_to_gbk(bytes);
}

int hex_digit_value(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
}

// The value of `count` hexadecimal digits at `at`, or -1.
int hex_value(std::u16string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const int digit = hex_digit_value(text[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// The content of a string literal: b, f, n, r and t after a backslash stand for their control
// characters and any other character for itself. Nothing when a line break stands in it or a
// backslash ends it.
std::optional<std::u16string> read_literal(std::u16string_view text) {
    std::u16string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\n' || c == u'\r') {
            return std::nullopt;
        }
        if (c == u'\\') {
            if (++i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
                return std::nullopt;
            }
            switch (c = text[i]) {
                case u'b':
                    c = u'\b';
                    break;
                case u'f':
                    c = u'\f';
                    break;
                case u'n':
                    c = u'\n';
                    break;
                case u'r':
                    c = u'\r';
                    break;
                case u't':
                    c = u'\t';
                    break;
                default:
                    break;
            }
        }
        value += c;
    }
    return value;
}

// "%uXXXX" and "%XX" become their code units; any other "%" stays.
std::u16string percent_unescape(std::u16string_view text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int unit = -1;
        if (text[i] == u'%') {
            if (i + 1 < text.size() && text[i + 1] == u'u' &&
                (unit = hex_value(text, i + 2, 4)) >= 0) {
                i += 5;
            } else if ((unit = hex_value(text, i + 1, 2)) >= 0) {
                i += 2;
            }
        }
        result += unit >= 0 ? static_cast<char16_t>(unit) : text[i];
    }
    return result;
}

}  // namespace

std::string json_unescape(std::string_view text) {
    std::string prepared = replace_text(text, "\r\n", line_break_placeholder);
    if (!prepared.empty() && prepared.front() == '\r') {
        prepared.erase(0, 1);
    }
    // An escaped backslash followed by "u" becomes "\%u" here, so it too ends as a "%u" escape.
    prepared = replace_text(prepared, "\\u", "%u");
    prepared = replace_text(prepared, "'", right_quote);

    const std::optional<std::u16string> literal = read_literal(to_units(prepared));
    if (!literal) {
        return {};
    }
    std::u16string decoded = percent_unescape(*literal);
    decoded.resize(std::min(decoded.size(), decoded.find(u'\0')));

    const std::string gbk = replace_text(to_gbk(decoded), right_quote, "'");
    return replace_text(gbk, line_break_placeholder, "\r\n");
}

}  // namespace web
