/*
 * Keeps a compiled engine, the result of one search and the searched subject, and answers match
 * and group queries from them. regex_create compiles the pattern and converts the subject to
 * UTF-16 while recording each unit's byte offset. It then stores the matches. The reads take
 * 1-based indexes through match_at and turn engine indexes back into byte positions with
 * byte_offset. regex_replace applies the stored engine to the stored subject, not to the stored
 * matches.
 */
#include "web/regex_object.h"

#include "platform/code_page_converter.h"

namespace web {
namespace {

constexpr int gbk = 936;
constexpr int not_found = -2;

// Texts end at their first zero byte, on either side of the engine.
std::string_view text_part(std::string_view text) {
    // With no NUL, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

std::u16string to_units(std::string_view text) {
    return platform::code_page_converter(gbk).to_utf16(text_part(text));
}

std::string to_text(std::u16string_view units) {
    return platform::code_page_converter(gbk).from_utf16(units.substr(0, units.find(u'\0')));
}

}  // namespace

void regex_object::regex_object_destroy() {
    engine_.reset();
    matches_.reset();
    subject_.clear();
}

bool regex_object::regex_create(std::string_view pattern, std::string_view subject,
                                bool case_sensitive, bool multiline, bool global) {
    // The old engine is replaced before the search, even when the search then finds nothing.
    engine_ = std::make_shared<const platform::regex_engine>(
        to_units(pattern), platform::regex_options{!case_sensitive, multiline, global});
    search_result result;
    // The byte length of the cut subject; byte_offset answers it for an index past the last unit.
    result.length = text_part(subject).size();
    auto matches = engine_->execute(
        platform::code_page_converter(gbk).to_utf16(text_part(subject), &result.offsets));
    // When execute gives no value, the old matches are dropped, so every read finds nothing and
    // the call returns false.
    if (matches) {
        result.matches = std::move(*matches);
        matches_ = std::make_shared<const search_result>(std::move(result));
    } else {
        matches_.reset();
    }
    // Stored uncut; regex_replace cuts it at its first NUL through to_units.
    subject_ = std::string(subject);
    return matches_ != nullptr;
}

std::string regex_object::regex_get_pattern() const {
    return engine_ ? to_text(engine_->pattern()) : std::string();
}

std::string regex_object::regex_replace(std::string_view replacement) const {
    if (!engine_) {
        return {};
    }
    const auto replaced = engine_->replace(to_units(subject_), to_units(replacement));
    // A replace the engine cannot perform gives "".
    return replaced ? to_text(*replaced) : std::string();
}

int regex_object::regex_match_count() const {
    return matches_ ? static_cast<int>(matches_->matches.size()) : 0;
}

std::string regex_object::regex_match_text(int match_index, int* position) const {
    const platform::regex_match* match = match_at(match_index);
    std::string text = match ? to_text(match->value) : std::string();
    if (position != nullptr) {
        *position = match ? byte_offset(match->first_index) : not_found;
    }
    return text;
}

std::string regex_object::regex_submatch_text(int match_index, int submatch_index,
                                              int* position) const {
    const platform::regex_match* match = match_at(match_index);
    // Groups count from 1 here; 0 does not name the whole match.
    const bool exists = match != nullptr && submatch_index >= 1 &&
                        static_cast<std::size_t>(submatch_index) <= match->submatches.size();
    std::string text = exists ? to_text(match->submatches[submatch_index - 1]) : std::string();
    if (position != nullptr) {
        // A group that took no part has no index and reports -2, while its text is "".
        const auto index = exists ? match->submatch_indexes[submatch_index - 1] : std::nullopt;
        *position = index ? byte_offset(*index) : not_found;
    }
    return text;
}

int regex_object::regex_submatch_count() const {
    // Only the first match is counted.
    return matches_ && !matches_->matches.empty()
               ? static_cast<int>(matches_->matches.front().submatches.size())
               : 0;
}

const platform::regex_match* regex_object::match_at(int match_index) const {
    // Indexes of 0 or below and past the last match both give nullptr.
    if (!matches_ || match_index < 1 ||
        static_cast<std::size_t>(match_index) > matches_->matches.size()) {
        return nullptr;
    }
    return &matches_->matches[match_index - 1];
}

// The engine counts a double-byte character once; the offsets of the search tell its bytes.
int regex_object::byte_offset(std::size_t unit_index) const {
    // Only called for a match found, so matches_ is set. Example: the GBK subject "a中" is 3 bytes
    // with unit offsets {0, 1}, so unit 1 gives 1 and the end index 2 gives 3.
    return static_cast<int>(unit_index < matches_->offsets.size() ? matches_->offsets[unit_index]
                                                                  : matches_->length);
}

}  // namespace web
