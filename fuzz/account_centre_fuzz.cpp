// The sign-in state and the account name, read from any account centre page.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "forum/login_state.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const forum::login_state state = forum::read_login_state(page);
    // The log-out text is two characters of at least two bytes each, escaped or not.
    velkora_fuzz::check(!state.logged_in || page.size() >= 4);
    return 0;
}
