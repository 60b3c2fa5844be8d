#pragma once
// Case folding of ASCII letters only, the one the program uses for names, hosts and markers. In a
// text, both bytes of a GBK double-byte character (a lead byte 0x81 to 0xFE and the byte after
// it) stay as they are, so a trail byte that happens to be a letter is never folded.

#include <string>
#include <string_view>

namespace platform {

char ascii_lower(char c);

std::string ascii_lowered(std::string_view text);

// True when the texts are equal once their ASCII letters are folded.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace platform
