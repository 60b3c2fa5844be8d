#include "web/extract_all_between.h"

#include <algorithm>
#include <utility>

#include "platform/code_page_converter.h"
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

// True when both markers stand for themselves in the pattern once escaped, and compare as they
// do in the engine when only ASCII letter case is ignored: ASCII without a zero byte or any of
// \ . ^ $ |, and a left marker that is not empty. GBK holds no character that folds to ASCII
// or that ends a line beyond CR, LF, VT and FF, so on a GBK subject the direct search below
// finds exactly what the engine finds.
bool stand_for_themselves(std::string_view left_marker, std::string_view right_marker) {
    const auto plain = [](std::string_view marker) {
        return std::ranges::all_of(marker, [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte != 0 && byte < 0x80 &&
                   std::string_view("\\.^$|").find(c) == std::string_view::npos;
        });
    };
    return !left_marker.empty() && plain(left_marker) && plain(right_marker);
}

// The groups of the lazy pattern left(.*?)right found directly, in time linear in the subject's
// length: the group holds no line end, so each left marker is paired with the first right
// marker behind it when no line ends before that one; the next search starts behind the pair,
// or one character on when there is none. Units are compared with ASCII letter case ignored.
class direct_search {
  public:
    direct_search(std::u16string_view units, std::string_view left, std::string_view right)
        : units_(units), left_(left), right_(right) {}

    std::vector<std::u16string_view> groups() {
        std::vector<std::u16string_view> found;
        std::size_t from = 0;
        for (std::size_t at = find(left_, from); at != npos; at = find(left_, from)) {
            const std::size_t start = at + left_.size();
            // A right marker or line end found for an earlier start serves a later one too, as
            // long as it is not before it: nothing lies between.
            if (right_at_ < start) {
                right_at_ = find(right_, start);
            }
            if (line_end_at_ < start) {
                line_end_at_ = line_end(start);
            }
            if (right_at_ == npos || right_at_ > line_end_at_) {
                from = at + 1;
                continue;
            }
            found.push_back(units_.substr(start, right_at_ - start));
            from = right_at_ + right_.size();
        }
        return found;
    }

  private:
    static constexpr std::size_t npos = std::u16string_view::npos;

    static char16_t folded(char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
    }

    bool matches_at(std::string_view marker, std::size_t at) const {
        for (std::size_t i = 0; i < marker.size(); ++i) {
            if (folded(units_[at + i]) != folded(static_cast<char16_t>(marker[i]))) {
                return false;
            }
        }
        return true;
    }

    std::size_t find(std::string_view marker, std::size_t from) const {
        for (std::size_t at = from; at + marker.size() <= units_.size(); ++at) {
            if (matches_at(marker, at)) {
                return at;
            }
        }
        return npos;
    }

    std::size_t line_end(std::size_t from) const {
        for (std::size_t at = from; at < units_.size(); ++at) {
            if ((units_[at] >= u'\n' && units_[at] <= u'\r') || units_[at] == u'\u0085' ||
                units_[at] == u'\u2028' || units_[at] == u'\u2029') {
                return at;
            }
        }
        return npos;
    }

    std::u16string_view units_;
    std::string_view left_;
    std::string_view right_;
    std::size_t right_at_ = 0;
    std::size_t line_end_at_ = 0;
};

// The group of every match of left(.*?)right in `subject`, from left to right, as the
// regular-expression object finds them.
std::vector<std::string> groups_between(std::string_view subject, std::string_view left_marker,
                                        std::string_view right_marker) {
    std::vector<std::string> groups;
    if (stand_for_themselves(left_marker, right_marker)) {
        platform::code_page_converter gbk(936);
        const std::u16string units = gbk.to_utf16(subject.substr(0, subject.find('\0')));
        for (const std::u16string_view group :
             direct_search(units, left_marker, right_marker).groups()) {
            groups.push_back(gbk.from_utf16(group));
        }
        return groups;
    }
    regex_object search;
    search.regex_create(regex_escape(left_marker) + "(.*?)" + regex_escape(right_marker), subject);
    const int count = search.regex_match_count();
    for (int i = 1; i <= count; ++i) {
        groups.push_back(search.regex_submatch_text(i, 1));
    }
    return groups;
}

}  // namespace

int extract_all_between(std::string_view subject, std::string_view left_marker,
                        std::string_view right_marker, std::vector<std::string>& results,
                        int max_length, std::string_view prefix, std::string_view suffix,
                        bool add_left_marker, bool add_right_marker) {
    results.clear();
    for (const std::string& group : groups_between(subject, left_marker, right_marker)) {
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
