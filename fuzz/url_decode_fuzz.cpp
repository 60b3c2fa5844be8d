// Percent-decoding of any text, escapes cut short at the end included.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/percent_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    web::url_decode_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
