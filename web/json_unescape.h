#pragma once
// Decoding of the content of a JSON string value, as the signature list takes it from a page.

#include <string>
#include <string_view>

namespace web {

// Resolves the backslash escapes ("\uXXXX" included) and the "%XX" and "%uXXXX" escapes of `text`
// and gives the GBK text; "’" comes back as "'" and "{$}" as CR LF. "" when `text` holds a line
// break other than CR LF (a lone CR at the very start is dropped) or ends in an odd number of
// backslashes.
std::string json_unescape(std::string_view text);

}  // namespace web
