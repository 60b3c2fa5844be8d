#pragma once
// The regular-expression object: one engine, the matches of its last search and the subject of
// that search. Texts are GBK; the engine works on their UTF-16 form, so an engine index counts
// UTF-16 units while a position counts bytes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex_engine.h"

namespace web {

class regex_object {
  public:
    regex_object() = default;

    // Releases the engine, the matches and the subject; the object is then as made.
    void regex_object_destroy();

    // A new object that shares this one's engine and matches and has a copy of its subject.
    regex_object regex_object_copy() const { return *this; }

    // Searches `subject` with a new engine for `pattern` (letter case ignored unless
    // `case_sensitive`; "^" and "$" at every line when `multiline`; every match when `global`).
    // False when the engine rejects the pattern; the reads then find no match.
    bool regex_create(std::string_view pattern, std::string_view subject,
                      bool case_sensitive = false, bool multiline = true, bool global = true);

    // Does nothing; kept as one of the operations of the class.
    void regex_empty_method() const {}

    std::string regex_get_pattern() const;

    // The subject with the matches replaced; "$1" to "$99", "$&", "$`", "$'" and "$$" in
    // `replacement` stand for a group, the match, the text before and after it, and "$".
    std::string regex_replace(std::string_view replacement) const;

    int regex_match_count() const;

    // The text of the match (1-based); "" when there is no such match. `position`, when given,
    // receives the 0-based byte offset of the match in the subject, or -2 when there is none.
    std::string regex_match_text(int match_index, int* position = nullptr) const;

    // The text of one group (1-based) of one match (1-based); "" for a group that took no part or
    // that does not exist. `position` as for regex_match_text; -2 for a group that took no part.
    std::string regex_submatch_text(int match_index, int submatch_index,
                                    int* position = nullptr) const;

    // The number of groups of the first match; 0 when there is no match.
    int regex_submatch_count() const;

  private:
    // The matches of a search, and where in the subject's bytes each of its UTF-16 units begins.
    struct search_result {
        std::vector<platform::regex_match> matches;
        std::vector<std::size_t> offsets;
        std::size_t length = 0;  // of the searched text, in bytes
    };

    const platform::regex_match* match_at(int match_index) const;
    int byte_offset(std::size_t unit_index) const;

    std::shared_ptr<const platform::regex_engine> engine_;
    std::shared_ptr<const search_result> matches_;
    std::string subject_;
};

}  // namespace web
