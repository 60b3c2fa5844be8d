// The extraction of all pieces between two markers on any subject and markers (which may break
// the pattern), with any limit and options; and, for markers that stand for themselves, the same
// pieces as the regular-expression object finds with the pattern.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "web/extract_all_between.h"
#include "web/regex_object.h"

namespace {

// `bytes` spelt in characters that mean nothing to the pattern, line ends among them.
std::string plain(const std::string& bytes) {
    static constexpr std::string_view alphabet = "{}\"iD:,<> \r\n\v";
    std::string out;
    for (const char c : bytes) {
        out += alphabet[static_cast<unsigned char>(c) % alphabet.size()];
    }
    return out;
}

void check_same_as_the_pattern(const std::string& subject, const std::string& left,
                               const std::string& right) {
    web::regex_object pattern;
    pattern.regex_create(web::regex_escape(left) + "(.*?)" + web::regex_escape(right), subject);
    std::vector<std::string> expected;
    for (int i = 1; i <= pattern.regex_match_count(); ++i) {
        expected.push_back(pattern.regex_submatch_text(i, 1));
    }
    std::vector<std::string> results;
    web::extract_all_between(subject, left, right, results);
    velkora_fuzz::check(results == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::string left = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange(0, 8));
    std::string right = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange(0, 8));
    const int max_length = provider.ConsumeIntegralInRange(-2, 16);
    const std::uint8_t options = provider.ConsumeIntegral<std::uint8_t>();
    const std::string subject = provider.ConsumeRemainingBytesAsString();

    if ((options & 16) != 0) {
        left = plain(left.empty() ? "{" : left);
        right = plain(right);
        check_same_as_the_pattern(subject, left, right);
    }
    std::vector<std::string> results{"stale"};
    const int count = web::extract_all_between(subject, left, right, results, max_length,
                                               (options & 1) ? "<" : "", (options & 2) ? ">" : "",
                                               (options & 4) != 0, (options & 8) != 0);
    velkora_fuzz::check(count == static_cast<int>(results.size()) &&
                        (max_length >= 0 || count == 0));
    return 0;
}
