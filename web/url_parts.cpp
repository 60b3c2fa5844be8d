#include "web/url_parts.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/ascii_case.h"
#include "web/marker_search.h"

namespace web {
namespace {

constexpr auto npos = std::string_view::npos;

std::string_view before_first(std::string_view text, std::string_view separator) {
    return text.substr(0, find_text(text, separator));
}

// The server part between a leading "http://" (any letter case) and the first "/" behind it.
std::string_view authority(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    const bool has_scheme = find_text(url.substr(0, scheme.size()), scheme, 0, true) == 0;
    const std::size_t begin = has_scheme ? scheme.size() : 0;
    const std::size_t slash = find_text(url, "/", begin);
    return slash == npos ? url.substr(begin) : url.substr(begin, slash - begin);
}

// Full-width (GBK) forms of ASCII characters and the full-width blank as ASCII.
std::string half_width(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const auto second = static_cast<unsigned char>(text[++i]);
        if (c == 0xA1 && second == 0xA1) {
            result += ' ';
        } else if (c == 0xA3 && second >= 0xA1 && second <= 0xFE) {
            result += static_cast<char>(second - 0x80);
        } else {
            result += static_cast<char>(c);
            result += static_cast<char>(second);
        }
    }
    return result;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The leading decimal number of the port text (sign, digits, fraction, exponent), truncated toward
// zero; 0 without one. Computed on the digits themselves, so no locale or rounding enters, and
// saturated at the limits of int instead of overflowing.
int read_port_number(std::string_view port_text) {
    const std::string text = half_width(port_text);
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return 0;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i++] == '-';
    }
    std::string digits;
    while (i < text.size() && is_digit(text[i])) {
        digits += text[i++];
    }
    const std::size_t whole_digits_written = digits.size();
    if (i < text.size() && text[i] == '.') {
        while (++i < text.size() && is_digit(text[i])) {
            digits += text[i];
        }
    }
    if (digits.empty()) {
        return 0;
    }
    std::int64_t exponent = 0;
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        const bool exponent_negative = text[j] == '-';
        if (text[j] == '+' || text[j] == '-') {
            ++j;
        }
        for (; j < text.size() && is_digit(text[j]); ++j) {
            if (exponent < 1'000'000) {  // far beyond any digit count, so the cap changes nothing
                exponent = exponent * 10 + (text[j] - '0');
            }
        }
        exponent = exponent_negative ? -exponent : exponent;
    }

    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    const std::int64_t whole_digits = static_cast<std::int64_t>(whole_digits_written) + exponent;
    std::int64_t value = 0;
    for (std::int64_t k = 0; k < whole_digits && value < limit; ++k) {
        const int digit = k < static_cast<std::int64_t>(digits.size()) ? digits[k] - '0' : 0;
        value = value * 10 + digit;
        if (value == 0 && k >= static_cast<std::int64_t>(digits.size())) {
            break;  // only zeros remain
        }
    }
    if (negative) {
        return static_cast<int>(-std::min(value, limit));
    }
    return static_cast<int>(std::min(value, limit - 1));
}

// From the first "/" at or behind the host (found ignoring case) to the end, or "/".
std::string path_behind(std::string_view url, std::string_view host) {
    const std::size_t host_at = find_text(url, host, 0, true);
    const std::size_t slash = find_text(url, "/", host_at == npos ? 0 : host_at);
    return slash == npos ? std::string("/") : std::string(url.substr(slash));
}

}  // namespace

std::string url_host_http(std::string_view url) {
    return platform::ascii_lowered(before_first(authority(url), ":"));
}

int url_port_http(std::string_view url) {
    const std::string_view server = authority(url);
    const std::size_t colon = find_text(server, ":");
    return read_port_number(colon == npos ? std::string_view("80") : server.substr(colon + 1));
}

std::string url_path_http(std::string_view url) {
    return path_behind(url, url_host_http(url));
}

std::string url_host(std::string_view url) {
    const std::string rest = replace_text(replace_text(url, "https://", ""), "http://", "");
    return platform::ascii_lowered(before_first(before_first(rest, "/"), ":"));
}

int url_port(std::string_view url) {
    return url_port_http(url);
}

std::string url_path(std::string_view url) {
    return path_behind(url, url_host(url));
}

}  // namespace web
