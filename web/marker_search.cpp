#include "web/marker_search.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace web {
namespace {

constexpr auto npos = std::string_view::npos;

// A page is searched on every watcher pass, so the scan must keep up with memory rather than step
// byte by byte: places are filtered 64 at a time in vectors of 16 bytes, which the compiler maps
// to the machine's SIMD registers.
using bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t block_size = 64;
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

bytes16 splat(unsigned char c) {
    bytes16 vector;
    std::memset(&vector, c, sizeof vector);
    return vector;
}

bytes16 load16(const unsigned char* p) {
    bytes16 vector;
    std::memcpy(&vector, p, sizeof vector);
    return vector;
}

// Half `lane` (0 or 1) of a vector, its first byte in the lowest position.
std::uint64_t half(bytes16 vector, int lane) {
    std::uint64_t halves[2];
    std::memcpy(halves, &vector, sizeof halves);
    if constexpr (std::endian::native == std::endian::big) {
        return __builtin_bswap64(halves[lane]);
    }
    return halves[lane];
}

bool all_high(const unsigned char* eight) {
    std::uint64_t word;
    std::memcpy(&word, eight, sizeof word);
    return (word & high_bits) == high_bits;
}

bool is_letter(unsigned char c) {
    const unsigned char lower = c | 0x20;
    return lower >= 'a' && lower <= 'z';
}

// Marks (0xFF) the bytes of 16 that may equal one byte of the sought text: either case of a letter
// when case is ignored. It only filters; every marked place is compared in full.
class byte_probe {
  public:
    byte_probe(unsigned char c, bool ignore_case)
        : fold_(splat(ignore_case && is_letter(c) ? 0x20 : 0)),
          want_(splat(ignore_case && is_letter(c) ? c | 0x20 : c)) {}
    bytes16 hits(const unsigned char* p) const {
        return reinterpret_cast<bytes16>((load16(p) | fold_) == want_);
    }

  private:
    bytes16 fold_;
    bytes16 want_;
};

// Tells which positions are character starts when stepping from a given index, for positions
// asked in increasing order. The byte after one below 0x80 always starts a character, whatever
// came before it, so only the run of high bytes in front of a position decides; `known_` keeps the
// scans behind successive positions from overlapping.
class character_starts {
  public:
    character_starts(const unsigned char* text, std::size_t origin) : text_(text), known_(origin) {}

    bool is_start(std::size_t position) {
        std::size_t run = position;
        while (run - known_ >= 8 && all_high(text_ + run - 8)) {
            run -= 8;
        }
        while (run > known_ && text_[run - 1] >= 0x80) {
            --run;
        }
        const bool start = (position - run) % 2 == 0;
        known_ = start ? position : position + 1;
        return start;
    }

  private:
    const unsigned char* text_;
    std::size_t known_;  // a character start at or before every position still to be asked
};

// Compares the sought text with the bytes at `p`. The two agree on where their characters start
// for as long as they compare equal, so the sought text's own stepping tells one-byte letters from
// the second bytes of double-byte characters.
bool equal_at(const unsigned char* p, const unsigned char* sought, std::size_t size,
              bool ignore_case) {
    if (!ignore_case) {
        return std::memcmp(p, sought, size) == 0;
    }
    for (std::size_t i = 0; i < size;) {
        const unsigned char want = sought[i];
        if (want >= 0x80) {
            if (p[i] != want || (i + 1 < size && p[i + 1] != sought[i + 1])) {
                return false;
            }
            i += 2;
        } else {
            if (p[i] != want && !(is_letter(want) && p[i] == (want ^ 0x20))) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The 0-based index behind a 1-based start position, where positions below 1 count as 1.
std::size_t index_of_position(int start) {
    return start > 1 ? static_cast<std::size_t>(start) - 1 : 0;
}

}  // namespace

std::size_t find_text(std::string_view text, std::string_view sought, std::size_t from,
                      bool ignore_case) {
    const std::size_t size = sought.size();
    if (from >= text.size()) {
        return npos;
    }
    if (size == 0) {
        return from;
    }
    if (size > text.size() - from) {
        return npos;
    }
    const unsigned char* t = bytes(text);
    const unsigned char* s = bytes(sought);
    const std::size_t last_candidate = text.size() - size;
    const byte_probe first(s[0], ignore_case);
    const byte_probe last(s[size - 1], ignore_case);
    character_starts starts(t, from);
    const auto matches = [&](std::size_t at) {
        return starts.is_start(at) && equal_at(t + at, s, size, ignore_case);
    };

    // Candidates are filtered on the sought text's first and last bytes.
    std::size_t at = from;
    for (; at <= last_candidate && last_candidate - at >= block_size - 1; at += block_size) {
        bytes16 hits[block_size / 16];
        for (std::size_t k = 0; k < block_size / 16; ++k) {
            hits[k] = first.hits(t + at + 16 * k) & last.hits(t + at + 16 * k + size - 1);
        }
        const bytes16 any = hits[0] | hits[1] | hits[2] | hits[3];
        if ((half(any, 0) | half(any, 1)) == 0) {
            continue;
        }
        for (std::size_t k = 0; k < block_size / 16; ++k) {
            for (int lane = 0; lane < 2; ++lane) {
                for (std::uint64_t marks = half(hits[k], lane) & high_bits; marks != 0;
                     marks &= marks - 1) {
                    const std::size_t candidate =
                        at + 16 * k + 8 * static_cast<std::size_t>(lane) +
                        static_cast<std::size_t>(std::countr_zero(marks)) / 8;
                    if (matches(candidate)) {
                        return candidate;
                    }
                }
            }
        }
    }
    for (; at <= last_candidate; ++at) {
        if (matches(at)) {
            return at;
        }
    }
    return npos;
}

std::string replace_text(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return std::string(text);
    }
    std::string result;
    std::size_t done = 0;
    for (std::size_t at = find_text(text, from); at != npos; at = find_text(text, from, done)) {
        result.append(text.substr(done, at - done)).append(to);
        done = at + from.size();
    }
    return result.append(text.substr(done));
}

std::string text_between(std::string_view text, std::string_view left_marker,
                         std::string_view right_marker, int start, bool case_sensitive) {
    // "#引号" in GBK.
    constexpr std::string_view quote_word = "#\xD2\xFD\xBA\xC5";
    const std::string left = replace_text(left_marker, quote_word, "\"");
    const std::string right = replace_text(right_marker, quote_word, "\"");

    const std::size_t left_at = find_text(text, left, index_of_position(start), !case_sensitive);
    if (left_at == npos) {
        return {};
    }
    const std::string_view rest = text.substr(left_at + left.size());
    const std::size_t right_at = find_text(rest, right, 0, !case_sensitive);
    if (right_at == npos) {
        return {};
    }
    return std::string(rest.substr(0, right_at));
}

std::string text_before_separator(std::string_view text, std::string_view separator, int start,
                                  bool ignore_case) {
    if (separator.empty()) {
        return {};
    }
    const std::size_t at = find_text(text, separator, index_of_position(start), ignore_case);
    return at == npos ? std::string() : std::string(text.substr(0, at));
}

}  // namespace web
