#pragma once
// Conversions between the bytes of a Windows code page and UTF-16, over ICU's converters with the
// Windows mapping tables, and the mapping of traditional Chinese characters to simplified ones.
// An object serves one thread at a time; make one per call.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UConverter;

namespace platform {

// Code pages: 936 (GBK), 950 (Big5), 65001 (UTF-8); 0 is the ANSI code page, 936. Any other
// number names ICU's table of that Windows code page, when it has one.
class code_page_converter {
  public:
    explicit code_page_converter(int code_page);

    // False when the code page is unknown; both conversions then give nothing.
    bool is_open() const { return converter_ != nullptr; }

    // Bytes that the code page does not define become U+FFFD (or what its table maps them to).
    // `offsets`, when given, receives the index of the byte that each unit begins at.
    std::u16string to_utf16(std::string_view bytes, std::vector<std::size_t>* offsets = nullptr);

    // A character that the code page lacks becomes its best-fit character where the table has
    // one, else the code page's default character ("?"; UTF-8 holds every character).
    std::string from_utf16(std::u16string_view units);

  private:
    struct closer {
        void operator()(UConverter* converter) const;
    };
    std::unique_ptr<UConverter, closer> converter_;
};

// Joins each base character and the combining marks that follow it into one precomposed
// character where Unicode has one; everything else stays as it is. Only the first 30 marks of a
// run take part, so the time stays linear in the length of the text.
std::u16string compose_marks(std::u16string_view units);

class simplified_chinese_mapper {
  public:
    simplified_chinese_mapper();
    ~simplified_chinese_mapper();
    simplified_chinese_mapper(const simplified_chinese_mapper&) = delete;
    simplified_chinese_mapper& operator=(const simplified_chinese_mapper&) = delete;

    // The simplified form of one character; the character itself when it has none, or when
    // its simplified form is not one character.
    char32_t map(char32_t character);

  private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace platform
