// The ids and names of a signature-list answer, read from any text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "forum/signatures.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const forum::signature_list list = forum::read_signature_list(answer);
    // Each id follows a marker of its own.
    velkora_fuzz::check(list.ids.size() <= answer.size() / 6);
    return 0;
}
