// The extraction of all pieces between two markers on any subject and markers (which may break
// the pattern), with any limit and options.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "web/extract_all_between.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string left = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange(0, 8));
    const std::string right = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange(0, 8));
    const int max_length = provider.ConsumeIntegralInRange(-2, 16);
    const std::uint8_t options = provider.ConsumeIntegral<std::uint8_t>();
    const std::string subject = provider.ConsumeRemainingBytesAsString();

    std::vector<std::string> results{"stale"};
    const int count = web::extract_all_between(subject, left, right, results, max_length,
                                               (options & 1) ? "<" : "", (options & 2) ? ">" : "",
                                               (options & 4) != 0, (options & 8) != 0);
    if (count != static_cast<int>(results.size()) || (max_length < 0 && count != 0)) {
        std::abort();
    }
    return 0;
}
