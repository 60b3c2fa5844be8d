#include "web/unix_time.h"

#include <cmath>
#include <limits>

namespace web {
namespace {

using limits = std::numeric_limits<std::int64_t>;

// Out-of-range values saturate instead of overflowing.
std::int64_t saturated(double whole) {
    constexpr double two_to_63 = 9223372036854775808.0;
    if (std::isnan(whole)) {
        return 0;
    }
    if (whole >= two_to_63) {
        return limits::max();
    }
    if (whole < -two_to_63) {
        return limits::min();
    }
    return static_cast<std::int64_t>(whole);
}

}  // namespace

std::int64_t datetime_to_unix_seconds(double date_time, bool in_seconds, bool beijing_time) {
    constexpr double unix_epoch = 25569.0;  // 1970-01-01 00:00:00 as an automation date
    const double epoch = beijing_time ? unix_epoch + 1.0 / 3.0 : unix_epoch;
    if (date_time == epoch) {
        return 0;
    }
    // The tiny addend absorbs the rounding of the day fraction, so that a whole second is not lost
    // to the truncation.
    const std::int64_t seconds =
        saturated(std::trunc((date_time - epoch) * 86400.0 + 1.0 / 172800.0));
    if (in_seconds) {
        return seconds;
    }
    if (seconds > limits::max() / 1000) {
        return limits::max();
    }
    if (seconds < limits::min() / 1000) {
        return limits::min();
    }
    return seconds * 1000;
}

}  // namespace web
