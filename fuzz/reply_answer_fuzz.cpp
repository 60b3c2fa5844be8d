// The reply endpoint's answer, read from any text: JSON of any depth, cut short or none at all.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "forum/reply_answer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const forum::reply_outcome outcome = forum::read_reply_answer(answer);
    // Only a number of 0 is a success.
    velkora_fuzz::check(!outcome.success || answer.find('0') != std::string_view::npos);
    return 0;
}
