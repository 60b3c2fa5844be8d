// JSON escape decoding of any text: broken escapes, stray line breaks and invalid GBK included.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/json_unescape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    web::json_unescape(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
