#pragma once
// Conversions between GBK (936), Big5 (950), UTF-8 (65001) and UTF-16LE. Texts and byte
// sequences are both std::string holding bytes. Invalid input is replaced, never an error.

#include <string>
#include <string_view>

namespace web {

std::string utf8_bytes_to_gbk_text(std::string_view bytes);
std::string utf8_to_utf16(std::string_view bytes);  // UTF-16LE bytes, no terminating unit
std::string utf16_to_gbk(std::string_view utf16);
std::string utf8_text_to_gbk(std::string_view text);
std::string gbk_to_utf8(std::string_view text);
std::string codepage_to_utf16(std::string_view text,
                              int code_page = 65001);                      // ends with a zero unit
std::string utf16_to_codepage(std::string_view utf16, int code_page = 0);  // 0: the ANSI page, 936
std::string big5_to_gbk_simplified(std::string_view text);
std::string big5_to_gbk(std::string_view text);
std::string to_simplified_chinese(std::string_view text);
std::string zero_bytes(int count);
std::string space_text(int count);

}  // namespace web
