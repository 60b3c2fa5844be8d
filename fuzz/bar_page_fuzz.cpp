// The search of a bar page for the thread to reply to, on any page and any floor.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "forum/watcher_pass.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const double floor = provider.ConsumeFloatingPoint<double>();
    const std::string page = provider.ConsumeRemainingBytesAsString();

    // Whatever the page holds, the program requests nothing but a thread of digits.
    const std::string id = forum::find_thread_id(page, floor);
    velkora_fuzz::check(std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; }));
    return 0;
}
