/*
 * Compiles the pattern with ICU once, in the constructor, and keeps it behind a shared pointer to
 * a const holder, so copies of an engine share it. Each search makes its own matcher over a
 * borrowed view of the subject and collects every match with its groups. A replacement walks those
 * matches in order: it copies the text between them and expands the "$" forms of the replacement
 * through expand_at.
 */
#include "platform/regex_engine.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace platform {
namespace {

// Uses ICU's read-only aliasing constructor, so no units are copied; the viewed text must outlive
// the returned string and every matcher that reads it.
icu::UnicodeString alias(std::u16string_view text) {
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

std::u16string copy_of(const icu::UnicodeString& text) {
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// One "$" form of a replacement at `at` (the "$" itself): the text it stands for and its length,
// or nullopt when it stands for itself.
struct expansion {
    std::u16string_view text;
    std::size_t length;
};

// Worked cases with three groups: "$12" is not group 12, so it becomes group 1 of length 2 and the
// "2" is copied as it stands; "$0", and a "$" at the very end, stand for themselves.
std::optional<expansion> expand_at(std::u16string_view replacement, std::size_t at,
                                   std::u16string_view subject, const regex_match& match) {
    if (at + 1 >= replacement.size()) {
        return std::nullopt;
    }
    // One past the match's last unit; "$'" takes the subject from here on.
    const std::size_t end = match.first_index + match.value.size();
    switch (const char16_t c = replacement[at + 1]) {
        case u'$':
            return expansion{u"$", 2};
        case u'&':
            return expansion{match.value, 2};
        case u'`':
            return expansion{subject.substr(0, match.first_index), 2};
        case u'\'':
            return expansion{subject.substr(end), 2};
        default: {
            if (!is_digit(c)) {
                return std::nullopt;
            }
            // Two digits name a group when such a group exists, else the first digit alone.
            const std::size_t groups = match.submatches.size();
            if (at + 2 < replacement.size() && is_digit(replacement[at + 2])) {
                // For "$27" with 27 or more groups this gives 2 * 10 + 7 = 27 and uses three
                // units.
                const std::size_t number = (c - u'0') * 10u + (replacement[at + 2] - u'0');
                if (number >= 1 && number <= groups) {
                    return expansion{match.submatches[number - 1], 3};
                }
            }
            const std::size_t number = c - u'0';
            if (number >= 1 && number <= groups) {
                return expansion{match.submatches[number - 1], 2};
            }
            return std::nullopt;
        }
    }
}

// A "$" that expands to nothing is copied as it stands, and scanning goes on at the next unit, so
// "$$1" gives "$1".
void append_expanded(std::u16string& out, std::u16string_view replacement,
                     std::u16string_view subject, const regex_match& match) {
    for (std::size_t at = 0; at < replacement.size();) {
        const auto expanded =
            replacement[at] == u'$' ? expand_at(replacement, at, subject, match) : std::nullopt;
        if (expanded) {
            out.append(expanded->text);
            at += expanded->length;
        } else {
            out += replacement[at++];
        }
    }
}

}  // namespace

struct regex_engine::compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

regex_engine::regex_engine(std::u16string pattern, regex_options options)
    : pattern_(std::move(pattern)), options_(options) {
    uint32_t flags = 0;
    if (options_.ignore_case) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options_.multiline) {
        flags |= UREGEX_MULTILINE;
    }
    UParseError where;
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern_object(
        icu::RegexPattern::compile(alias(pattern_), flags, where, error));
    // Both the error code and the pointer are checked; when either fails, compiled_ stays null and
    // execute and replace give nullopt.
    if (U_SUCCESS(error) && pattern_object) {
        compiled_ = std::make_shared<const compiled>(compiled{std::move(pattern_object)});
    }
}

std::optional<std::vector<regex_match>> regex_engine::execute(std::u16string_view subject) const {
    if (!compiled_) {
        return std::nullopt;
    }
    UErrorCode error = U_ZERO_ERROR;
    // A matcher per call, so searches never share any matcher state.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(error));
    if (U_FAILURE(error)) {
        return std::nullopt;
    }
    // Borrows the subject's units, so `subject` must stay alive until the loop ends; group and
    // copy_of copy every value out before it does.
    const icu::UnicodeString input = alias(subject);
    matcher->reset(input);
    std::vector<regex_match> matches;
    while (matcher->find(error) && U_SUCCESS(error)) {
        regex_match match;
        match.value = copy_of(matcher->group(error));
        match.first_index = static_cast<std::size_t>(matcher->start(error));
        for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
            match.submatches.push_back(copy_of(matcher->group(group, error)));
            // ICU gives -1 as the start of a group that took no part, and that becomes nullopt.
            const int32_t start = matcher->start(group, error);
            match.submatch_indexes.push_back(start >= 0 ? std::optional<std::size_t>(start)
                                                        : std::nullopt);
        }
        matches.push_back(std::move(match));
        if (!options_.global) {
            break;
        }
    }
    // A search cut short by the engine (for example its stack limit) keeps what it found.
    return matches;
}

std::optional<std::u16string> regex_engine::replace(std::u16string_view subject,
                                                    std::u16string_view replacement) const {
    const auto matches = execute(subject);
    if (!matches) {
        return std::nullopt;
    }
    std::u16string out;
    std::size_t done = 0;
    for (const regex_match& match : *matches) {
        // Matches come in order and do not overlap, so first_index is never below `done`.
        out.append(subject.substr(done, match.first_index - done));
        append_expanded(out, replacement, subject, match);
        done = match.first_index + match.value.size();
    }
    out.append(subject.substr(done));
    return out;
}

}  // namespace platform
