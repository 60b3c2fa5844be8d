#include "web/code_pages.h"

#include "platform/code_page_converter.h"

namespace web {
namespace {

constexpr int gbk = 936;
constexpr int big5 = 950;
constexpr int utf8 = 65001;

// A text ends at its first zero byte.
std::string_view text_part(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// UTF-16LE byte sequences hold two bytes a unit; an odd last byte is no unit.
std::u16string units_of(std::string_view utf16) {
    std::u16string units(utf16.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                         static_cast<unsigned char>(utf16[2 * i + 1]) << 8);
    }
    return units;
}

std::string bytes_of(std::u16string_view units) {
    std::string bytes(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}

bool is_gbk_lead_byte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x81 && value <= 0xFE;
}

}  // namespace

std::string utf8_bytes_to_gbk_text(std::string_view bytes) {
    return utf16_to_gbk(utf8_to_utf16(bytes));
}

std::string utf8_to_utf16(std::string_view bytes) {
    return bytes_of(platform::code_page_converter(utf8).to_utf16(bytes));
}

std::string utf16_to_gbk(std::string_view utf16) {
    // A base character and its combining marks become the precomposed character GBK may hold.
    const std::u16string units = platform::compose_marks(units_of(utf16));
    std::string text = platform::code_page_converter(gbk).from_utf16(units);
    text.resize(text_part(text).size());
    return text;
}

std::string utf8_text_to_gbk(std::string_view text) {
    return utf16_to_codepage(codepage_to_utf16(text, utf8), gbk);
}

std::string gbk_to_utf8(std::string_view text) {
    return utf16_to_codepage(codepage_to_utf16(text, gbk), utf8);
}

std::string codepage_to_utf16(std::string_view text, int code_page) {
    platform::code_page_converter converter(code_page);
    if (!converter.is_open()) {
        return {};
    }
    // The text's terminating zero is converted with it.
    return bytes_of(converter.to_utf16(text_part(text))) + std::string(2, '\0');
}

std::string utf16_to_codepage(std::string_view utf16, int code_page) {
    const std::u16string units = units_of(utf16);
    // The units count up to the first zero unit.
    const std::u16string_view text = std::u16string_view(units).substr(0, units.find(u'\0'));
    return platform::code_page_converter(code_page).from_utf16(text);
}

std::string big5_to_gbk_simplified(std::string_view text) {
    return to_simplified_chinese(big5_to_gbk(text));
}

std::string big5_to_gbk(std::string_view text) {
    return utf16_to_codepage(codepage_to_utf16(text, big5), gbk);
}

std::string to_simplified_chinese(std::string_view text) {
    text = text_part(text);
    platform::code_page_converter converter(gbk);
    platform::simplified_chinese_mapper mapper;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = is_gbk_lead_byte(text[i]) && i + 1 < text.size() ? 2 : 1;
        const std::string_view character = text.substr(i, length);
        i += length;
        // Only a double-byte character can be Chinese; its simplified form must take its place
        // byte for byte, so the text keeps its length.
        const std::u16string units = length == 2 ? converter.to_utf16(character) : u"";
        if (units.size() != 1 || units[0] == u'\uFFFD') {
            out.append(character);
            continue;
        }
        const char32_t simplified = mapper.map(units[0]);
        if (simplified == units[0] || simplified > 0xFFFF) {
            out.append(character);
            continue;
        }
        const std::u16string simplified_units(1, static_cast<char16_t>(simplified));
        const std::string encoded = converter.from_utf16(simplified_units);
        const bool exact = encoded.size() == 2 && converter.to_utf16(encoded) == simplified_units;
        out.append(exact ? std::string_view(encoded) : character);
    }
    return out;
}

std::string zero_bytes(int count) {
    return std::string(count > 0 ? count : 0, '\0');
}

std::string space_text(int count) {
    return std::string(count > 0 ? count : 0, ' ');
}

}  // namespace web
