/*
 * Folds ASCII capitals to small letters while walking the text one character at a time, so the
 * second byte of a GBK double-byte character is stepped over rather than folded.
 */
#include "platform/ascii_case.h"

#include <cstddef>

namespace platform {
namespace {

// 2 for a lead byte with a byte after it, else 1.
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= 0x81 && byte <= 0xFE && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    // Stepping two bytes over a lead byte leaves its trail byte as it is, so "\xB0A" stays
    // unchanged while "xA" becomes "xa".
    for (std::size_t at = 0; at < out.size(); at += character_length(out, at)) {
        out[at] = ascii_lower(out[at]);
    }
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lowered(a) == ascii_lowered(b);
}

}  // namespace platform
