#pragma once
// Extraction of every piece of a text that stands between a left and a right marker, through one
// search of the regular-expression object, or, when the markers hold nothing that the pattern
// reads, through a direct search that finds the same pieces in linear time.

#include <string>
#include <string_view>
#include <vector>

namespace web {

// Empties `results` and appends, in the order of `subject`, the text between each occurrence of
// `left_marker` and the nearest `right_marker` behind it (ASCII letter case ignored), with
// `prefix` and `suffix` around it and, when asked, the markers themselves. With `max_length` not
// 0, a piece longer than it in bytes is skipped and the right marker is added only when the left
// one is not. Both markers go into the pattern escaped by regex_escape, so their other special
// characters keep their meaning. Returns the number of texts in `results`.
int extract_all_between(std::string_view subject, std::string_view left_marker,
                        std::string_view right_marker, std::vector<std::string>& results,
                        int max_length = 0, std::string_view prefix = {},
                        std::string_view suffix = {}, bool add_left_marker = false,
                        bool add_right_marker = false);

// `marker` with a backslash before each of ? * + [ ] ( ) { }.
std::string regex_escape(std::string_view marker);

// Replaces, for each pair in turn on the result of the one before, `find` by its replacement,
// scanning from the 1-based byte position `start` (0 counts as 1; the bytes before it stay),
// left to right without overlap, at most `count` times (every occurrence when negative). ASCII
// letter case is ignored unless `case_sensitive`; no match begins inside a double-byte
// character; an empty `find` changes nothing.
std::string replace_pairs(std::string_view text, int count = -1, int start = 1,
                          bool case_sensitive = false, std::string_view find1 = {},
                          std::string_view replacement1 = {}, std::string_view find2 = {},
                          std::string_view replacement2 = {}, std::string_view find3 = {},
                          std::string_view replacement3 = {}, std::string_view find4 = {},
                          std::string_view replacement4 = {}, std::string_view find5 = {},
                          std::string_view replacement5 = {});

}  // namespace web
