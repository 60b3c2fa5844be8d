#pragma once
// The marker search that every page reader is built on, and the character-stepping search of GBK
// texts beneath it. While stepping, a byte of 0x80 or above starts a two-byte character, so no
// match ever begins on the second byte of one; ignoring case folds the ASCII letters of one-byte
// characters only.

#include <cstddef>
#include <string>
#include <string_view>

namespace web {

// Index of the first occurrence of `sought` in `text` at a character start met when stepping from
// index `from`, or npos. An empty `sought` is found at `from` while a byte is left there.
std::size_t find_text(std::string_view text, std::string_view sought, std::size_t from = 0,
                      bool ignore_case = false);

// `text` with every occurrence of `from` replaced by `to`: exact comparison, character stepping,
// left to right without overlap.
std::string replace_text(std::string_view text, std::string_view from, std::string_view to);

// The text after the first occurrence of `left_marker` (sought from the 1-based byte position
// `start`) up to the first occurrence of `right_marker` behind it; "" when either is missing.
// "#引号" in a marker stands for a double quote.
std::string text_between(std::string_view text, std::string_view left_marker,
                         std::string_view right_marker, int start = 1, bool case_sensitive = false);

// The bytes of `text` before the first occurrence of `separator` at or after the 1-based byte
// position `start`; "" when there is none, or when `text` or `separator` is empty.
std::string text_before_separator(std::string_view text, std::string_view separator, int start = 1,
                                  bool ignore_case = false);

}  // namespace web
