// The cookie file as the store finds it at start, with any bytes in it. What the store takes from
// it is lasting cookies that it would take again as they stand, and once it has written them to a
// file of its own, a store opened on that file holds the same cookies. Domains are compared
// without regard to case, as cookies match them (the store lower-cases those it is given).

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/cookie_store.h"
#include "tests/support/test_files.h"

namespace {

bool same(const std::vector<platform::cookie>& a, const std::vector<platform::cookie>& b) {
    return std::ranges::equal(a, b, [](platform::cookie x, const platform::cookie& y) {
        if (strcasecmp(x.domain.c_str(), y.domain.c_str()) != 0) {
            return false;
        }
        x.domain = y.domain;
        return x == y;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path given = velkora_fuzz::run_directory() / "cookies.txt";
    const std::filesystem::path copy = velkora_fuzz::run_directory() / "copy.txt";
    velkora_test::write_whole_file(given, text);
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);

    const std::int64_t until = velkora_fuzz::in_a_minute();
    const auto held = velkora_fuzz::holding_at(platform::cookie_store(given).list(), until);
    {
        platform::cookie_store writer(copy);
        for (const platform::cookie& c : held) {
            velkora_fuzz::check(c.expires != 0);
            velkora_fuzz::check(writer.add(c));
        }
        velkora_fuzz::check(same(velkora_fuzz::holding_at(writer.list(), until), held));
    }
    velkora_fuzz::check(
        same(velkora_fuzz::holding_at(platform::cookie_store(copy).list(), until), held));
    return 0;
}
