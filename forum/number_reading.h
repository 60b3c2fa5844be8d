#pragma once
// Reading the text of an edit box as a number, as the watcher's checks and passes do. The text is
// GBK; full-width digits and signs count as their half-width forms.

#include <cstdint>
#include <string_view>

namespace forum {

// The leading integer of `text`: leading blanks skipped, an optional sign, then the digits. 0 when
// there is none; values beyond the 32-bit range saturate.
std::int32_t read_whole_number(std::string_view text);

// The leading decimal number of `text`, fraction and exponent included ("1.5e3"), after leading
// blanks; 0 when there is none.
double read_decimal_number(std::string_view text);

}  // namespace forum
