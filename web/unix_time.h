#pragma once
// Unix time of a local date-time, as the reply form's time stamp needs it.

#include <cstdint>

namespace web {

// Whole seconds (or those times 1000) from "1970-01-01 08:00:00" (`beijing_time`) or
// "1970-01-01 00:00:00" to `date_time`, an automation date (days since 1899-12-30, local time).
// The machine's time zone is never consulted.
std::int64_t datetime_to_unix_seconds(double date_time, bool in_seconds = true,
                                      bool beijing_time = true);

}  // namespace web
