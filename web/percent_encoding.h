#pragma once
// The percent-escaped form of query strings and form bodies: "%" and two upper-case hexadecimal
// digits per byte. The encoders let the GUI process its pending events after every byte.

#include <string>
#include <string_view>

namespace web {

// Escapes every GBK byte of `text`; with `keep_plain`, the bytes ",-./0-9A-Za-z" stay as they are.
std::string url_encode_gbk(std::string_view text, bool keep_plain = false);
// The same over the UTF-8 bytes of the GBK `text`.
std::string url_encode_utf8(std::string_view text, bool keep_plain = false);
// Undoes the escapes, reads the bytes as UTF-8 and gives the GBK text.
std::string url_decode_utf8(std::string_view text);

}  // namespace web
