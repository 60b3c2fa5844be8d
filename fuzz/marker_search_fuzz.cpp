// Differential fuzzing of the eight-bytes-at-a-time marker search against a plain character walk.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/marker_search.h"

namespace {

constexpr auto npos = std::string_view::npos;

// Setting bit 0x20 turns a capital into its small letter, so 'Q' (0x51) becomes 'q' (0x71); bytes
// of 0x80 and above end up at 0xA0 or higher, so they never count as letters.
bool is_letter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Compares character by character of the text: both bytes of a double-byte character exactly,
// one-byte letters in either case when asked.
bool equal_at(std::string_view text, std::size_t at, std::string_view sought, bool ignore_case) {
    // Callers keep at plus the length of sought within the text, so every index here is in range.
    for (std::size_t j = 0; j < sought.size(); ++j) {
        const auto t = static_cast<unsigned char>(text[at + j]);
        const auto s = static_cast<unsigned char>(sought[j]);
        // A byte of 0x80 or above starts a double-byte character, whose trail byte is compared
        // exactly and then skipped, so case folding never reaches it: "\xB0A" does not match
        // "\xB0a" even with ignore_case.
        if (t >= 0x80) {
            if (t != s || (j + 1 < sought.size() && text[at + j + 1] != sought[j + 1])) {
                return false;
            }
            ++j;
        } else if (t != s && !(ignore_case && is_letter(t) && (t ^ 0x20) == s)) {
            return false;
        }
    }
    return true;
}

std::size_t plain_find(std::string_view text, std::string_view sought, std::size_t from,
                       bool ignore_case) {
    // A start at or past the end finds nothing, even for an empty sought text.
    if (from >= text.size()) {
        return npos;
    }
    if (sought.empty()) {
        return from;
    }
    // The walk steps two bytes over a double-byte character, so a match is tried only where a
    // character begins: "A" is never found inside "\xB0\x41".
    for (std::size_t at = from; at + sought.size() <= text.size();
         at += static_cast<unsigned char>(text[at]) >= 0x80 ? 2 : 1) {
        if (equal_at(text, at, sought, ignore_case)) {
            return at;
        }
    }
    return npos;
}

std::string plain_between(std::string_view text, std::string left, std::string right, int start,
                          bool case_sensitive) {
    const std::string quote_word = "#\xD2\xFD\xBA\xC5";  // #引号
    // Each quote_word in a marker becomes a double quote before the search, so the lengths used
    // below are those of the replaced markers.
    for (std::string* marker : {&left, &right}) {
        std::string prepared;
        std::size_t done = 0;
        for (std::size_t at = plain_find(*marker, quote_word, 0, false); at != npos;
             at = plain_find(*marker, quote_word, done, false)) {
            prepared += marker->substr(done, at - done) + "\"";
            done = at + quote_word.size();
        }
        *marker = prepared + marker->substr(std::min(done, marker->size()));
    }
    // The start counts from 1, and any value up to 1 means the beginning: 5 gives byte 4, while 0
    // and -2 give byte 0.
    const std::size_t from = start > 1 ? static_cast<std::size_t>(start) - 1 : 0;
    const std::size_t left_at = plain_find(text, left, from, !case_sensitive);
    if (left_at == npos) {
        return {};
    }
    // The right marker is sought only after the end of the left one; a missing marker on either
    // side gives an empty text.
    const std::string_view rest = text.substr(left_at + left.size());
    const std::size_t right_at = plain_find(rest, right, 0, !case_sensitive);
    return right_at == npos ? std::string() : std::string(rest.substr(0, right_at));
}

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool case_sensitive = input.ConsumeBool();
    const int start = input.ConsumeIntegralInRange<int>(-2, 80);
    const std::string left = input.ConsumeRandomLengthString(16);
    const std::string right = input.ConsumeRandomLengthString(16);
    // A filler run in front carries the markers into the search's block-wise part and, with a
    // high byte, gives long runs of double-byte characters to step over.
    const std::size_t filler = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    const char fill = input.ConsumeIntegral<char>();
    const std::string text = std::string(filler, fill) + input.ConsumeRemainingBytesAsString();

    // This is the same 1-based conversion as in plain_between, for the searches that are compared
    // directly.
    const std::size_t from = start > 1 ? static_cast<std::size_t>(start) - 1 : 0;
    for (const bool ignore_case : {false, true}) {
        check(web::find_text(text, left, from, ignore_case) ==
              plain_find(text, left, from, ignore_case));
        check(web::find_text(text, right, 0, ignore_case) ==
              plain_find(text, right, 0, ignore_case));
    }

    check(web::text_between(text, left, right, start, case_sensitive) ==
          plain_between(text, left, right, start, case_sensitive));
    // The expected prefix ends at the first right marker at or after from, and an empty or missing
    // marker gives an empty text.
    const std::string before = web::text_before_separator(text, right, start, !case_sensitive);
    const std::size_t at = right.empty() ? npos : plain_find(text, right, from, !case_sensitive);
    check(before == (at == npos ? std::string() : text.substr(0, at)));
    return 0;
}
