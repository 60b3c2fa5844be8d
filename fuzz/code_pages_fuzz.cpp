// Every code-page conversion on any bytes: the first byte picks the routine (and, for the two that
// take one, the code page), the rest is its input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/code_pages.h"

namespace {

constexpr int code_pages[] = {0, 936, 950, 65001, 1252};

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view text = input.substr(0, input.find('\0'));
    const int code_page = code_pages[(selector >> 4) % std::size(code_pages)];
    switch (selector % 12) {
        case 0:
            web::utf8_bytes_to_gbk_text(input);
            break;
        case 1:
            check(web::utf8_to_utf16(input).size() % 2 == 0);
            break;
        case 2:
            web::utf16_to_gbk(input);
            break;
        case 3:
            web::utf8_text_to_gbk(input);
            break;
        case 4:
            web::gbk_to_utf8(input);
            break;
        case 5: {
            const std::string utf16 = web::codepage_to_utf16(input, code_page);
            // Nothing for an unknown code page, else whole units ending in a zero unit.
            check(utf16.empty() ||
                  (utf16.size() % 2 == 0 && utf16.ends_with(std::string(2, '\0'))));
            break;
        }
        case 6:
            web::utf16_to_codepage(input, code_page);
            break;
        case 7:
            web::big5_to_gbk_simplified(input);
            break;
        case 8:
            web::big5_to_gbk(input);
            break;
        case 9:
            check(web::to_simplified_chinese(input).size() == text.size());
            break;
        case 10:
            check(web::zero_bytes(static_cast<signed char>(input.empty() ? 0 : input[0])).size() <=
                  127);
            break;
        default:
            check(web::space_text(static_cast<signed char>(input.empty() ? 0 : input[0])).size() <=
                  127);
            break;
    }
    return 0;
}
