#include "web/extract_all_between.h"

#include <algorithm>
#include <utility>

#include "web/marker_search.h"
#include "web/regex_object.h"

namespace web {
namespace {

std::string replace_one(std::string_view text, int count, std::size_t start, bool case_sensitive,
                        std::string_view find, std::string_view replacement) {
    std::string out(text.substr(0, start));
    std::size_t done = start;
    if (!find.empty()) {
        for (int replaced = 0; count < 0 || replaced < count; ++replaced) {
            const std::size_t found = find_text(text, find, done, !case_sensitive);
            if (found == std::string_view::npos) {
                break;
            }
            out.append(text.substr(done, found - done)).append(replacement);
            done = found + find.size();
        }
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace

int extract_all_between(std::string_view subject, std::string_view left_marker,
                        std::string_view right_marker, std::vector<std::string>& results,
                        int max_length, std::string_view prefix, std::string_view suffix,
                        bool add_left_marker, bool add_right_marker) {
    results.clear();
    regex_object search;
    search.regex_create(regex_escape(left_marker) + "(.*?)" + regex_escape(right_marker), subject);
    const int count = search.regex_match_count();
    for (int i = 1; i <= count; ++i) {
        const std::string group = search.regex_submatch_text(i, 1);
        // The limit applies to the group alone; with a limit the right marker is added only
        // to a piece that does not get the left one.
        if (max_length != 0 && std::cmp_greater(group.size(), max_length)) {
            continue;
        }
        std::string piece = std::string(prefix) + group + std::string(suffix);
        if (add_left_marker) {
            piece.insert(0, left_marker);
        }
        if (add_right_marker && (max_length == 0 || !add_left_marker)) {
            piece.append(right_marker);
        }
        results.push_back(std::move(piece));
    }
    return static_cast<int>(results.size());
}

std::string regex_escape(std::string_view marker) {
    const std::string first = replace_pairs(marker, -1, 1, false, "?", "\\?", "*", "\\*", "+",
                                            "\\+", "[", "\\[", "]", "\\]");
    return replace_pairs(first, -1, 1, false, "(", "\\(", ")", "\\)", "{", "\\{", "}", "\\}");
}

std::string replace_pairs(std::string_view text, int count, int start, bool case_sensitive,
                          std::string_view find1, std::string_view replacement1,
                          std::string_view find2, std::string_view replacement2,
                          std::string_view find3, std::string_view replacement3,
                          std::string_view find4, std::string_view replacement4,
                          std::string_view find5, std::string_view replacement5) {
    const std::pair<std::string_view, std::string_view> pairs[] = {{find1, replacement1},
                                                                   {find2, replacement2},
                                                                   {find3, replacement3},
                                                                   {find4, replacement4},
                                                                   {find5, replacement5}};
    const std::size_t from = start > 1 ? static_cast<std::size_t>(start) - 1 : 0;
    std::string result(text);
    for (const auto& [find, replacement] : pairs) {
        result = replace_one(result, count, std::min(from, result.size()), case_sensitive, find,
                             replacement);
    }
    return result;
}

}  // namespace web
