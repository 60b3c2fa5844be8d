#pragma once
// A regular-expression engine over UTF-16 text, on ICU's regular expressions: the pattern and its
// options, searches that collect the matches with their groups, and replacement. Copies share the
// compiled pattern; an engine may serve several threads at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct regex_options {
    bool ignore_case = false;
    bool multiline = false;  // "^" and "$" match at every line start and end
    bool global = false;     // every match, not only the first
};

struct regex_match {
    std::u16string value;
    std::size_t first_index = 0;             // in UTF-16 units from the subject's start
    std::vector<std::u16string> submatches;  // one per group; "" for a group that took no part
    std::vector<std::optional<std::size_t>> submatch_indexes;  // none for a group that took no part
};

class regex_engine {
  public:
    // Compiles `pattern` at once; a pattern that the engine rejects leaves it unable to search.
    regex_engine(std::u16string pattern, regex_options options);

    const std::u16string& pattern() const { return pattern_; }
    const regex_options& options() const { return options_; }

    // The matches from left to right, each search going on behind the one before (one place on
    // after an empty match); nullopt when the pattern was rejected.
    std::optional<std::vector<regex_match>> execute(std::u16string_view subject) const;

    // `subject` with its matches replaced by `replacement`, in which "$1" to "$99" stand for a
    // group, "$&" for the match, "$`" and "$'" for the subject before and after it and "$$" for
    // "$"; nullopt when the pattern was rejected.
    std::optional<std::u16string> replace(std::u16string_view subject,
                                          std::u16string_view replacement) const;

  private:
    struct compiled;
    std::u16string pattern_;
    regex_options options_;
    std::shared_ptr<const compiled> compiled_;
};

}  // namespace platform
