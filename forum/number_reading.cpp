/*
 * Reads the leading number of an edit box's text, accepting GBK full-width digits and signs. Both
 * readers first pass the text through half_width, then use the skip helpers (blanks, sign, digits)
 * to find where the number starts and stops. read_whole_number adds up the digits itself and
 * clamps the result to the 32-bit range. read_decimal_number only measures how far the number
 * reaches and hands that piece to strtod_l under the C locale.
 */
#include "forum/number_reading.h"

#include <locale.h>
#include <cstdlib>
#include <limits>
#include <string>

namespace forum {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text with the full-width digits (A3B0-A3B9) and signs (A3AB, A3AD) of GBK turned into ASCII;
// every other double-byte character stays whole, so no second byte is ever read as a digit.
std::string half_width(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A lead byte at the very end has no partner, so it is copied alone rather than reading
        // past the text.
        if (lead < 0x80 || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const auto trail = static_cast<unsigned char>(text[i + 1]);
        if (lead == 0xA3 && ((trail >= 0xB0 && trail <= 0xB9) || trail == 0xAB || trail == 0xAD)) {
            // Example: 0xA3 0xB5 (full-width 5) becomes 0xB5 - 0x80 = 0x35, '5'; 0xAB and 0xAD
            // become 0x2B '+' and 0x2D '-'.
            out += static_cast<char>(trail - 0x80);
        } else {
            out += text.substr(i, 2);
        }
        ++i;
    }
    return out;
}

std::size_t skip_blanks(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) {
        ++i;
    }
    return i;
}

std::size_t skip_sign(const std::string& text, std::size_t i) {
    return i < text.size() && (text[i] == '+' || text[i] == '-') ? i + 1 : i;
}

std::size_t skip_digits(const std::string& text, std::size_t i) {
    while (i < text.size() && is_digit(text[i])) {
        ++i;
    }
    return i;
}

// The "C" locale, so that the decimal point is "." whatever locale the program runs in.
locale_t c_locale() {
    // Created once, on first use, and kept for the rest of the run.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

}  // namespace

std::int32_t read_whole_number(std::string_view text) {
    const std::string plain = half_width(text);
    const std::size_t start = skip_blanks(plain);
    const std::size_t digits = skip_sign(plain, start);
    const bool negative = digits > start && plain[start] == '-';
    // Adding stops once value reaches 2^31, so the int64 cannot overflow however many digits
    // follow. Reaching 2^31 itself is still needed so that "-2147483648" comes out exact.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (std::size_t i = digits; i < plain.size() && is_digit(plain[i]); ++i) {
        if (value < limit) {
            value = value * 10 + (plain[i] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    // Example: "  -99999999999" passes the limit, turns negative and clamps to the int32 minimum.
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

double read_decimal_number(std::string_view text) {
    const std::string plain = half_width(text);
    const std::size_t start = skip_blanks(plain);
    const std::size_t integer_start = skip_sign(plain, start);
    std::size_t end = skip_digits(plain, integer_start);
    std::size_t mantissa_digits = end - integer_start;
    // A point counts only with a digit on one side or the other: ".5" and "5." are numbers, while
    // a lone "." gives 0.
    if (end < plain.size() && plain[end] == '.') {
        const std::size_t fraction_end = skip_digits(plain, end + 1);
        mantissa_digits += fraction_end - (end + 1);
        if (mantissa_digits > 0) {
            end = fraction_end;
        }
    }
    if (mantissa_digits == 0) {
        return 0.0;
    }
    // The exponent is kept only when digits follow its optional sign, so "2e" or "2e+" stops
    // before the e and reads as 2.
    if (end < plain.size() && (plain[end] == 'e' || plain[end] == 'E')) {
        const std::size_t exponent_digits = skip_sign(plain, end + 1);
        const std::size_t exponent_end = skip_digits(plain, exponent_digits);
        if (exponent_end > exponent_digits) {
            end = exponent_end;
        }
    }
    // Only the checked piece reaches the parser, so words like "inf" or hexadecimal forms are
    // never taken.
    const std::string number = plain.substr(start, end - start);
    return strtod_l(number.c_str(), nullptr, c_locale());
}

}  // namespace forum
