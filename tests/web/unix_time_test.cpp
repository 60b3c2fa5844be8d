/*
 * Checks web::datetime_to_unix_seconds, which turns an automation date (a double counting days
 * since 1899-12-30) into a count since the Unix epoch. The count is in seconds or milliseconds and
 * measured from Beijing time or UTC. The result is truncated toward zero and saturates at the
 * int64 limits.
 */
#include "web/unix_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace {

using namespace std::chrono;

// The automation date (days since 1899-12-30) of a local date and time.
double automation_date(year_month_day date, int hours, int minutes, double seconds) {
    // Whole days between the dates, e.g. 1970-01-01 gives 25569.
    const auto days = (sys_days{date} - sys_days{year{1899} / December / 30}).count();
    // The time of day becomes a fraction of a day; 8:00 adds 28800 / 86400 = 1/3.
    return static_cast<double>(days) + (hours * 3600 + minutes * 60 + seconds) / 86400.0;
}

struct unix_case {
    const char* name;
    double date_time;
    bool in_seconds;
    bool beijing_time;
    std::int64_t expected;
};

TEST(DatetimeToUnixSeconds, CountsFromTheEpochOfTheChosenZone) {
    const auto spring_noon = automation_date(year{2013} / March / 29, 12, 0, 0);
    // Beijing 08:00 on 1970-01-01 is UTC midnight, which the Beijing-zone conversion maps to 0.
    const auto beijing_epoch = automation_date(year{1970} / January / 1, 8, 0, 0);
    // The same noon read in Beijing and UTC differs by 28800 s, eight hours: 1364558400 -
    // 1364529600.
    const unix_case cases[] = {
        {"Beijing epoch", spring_noon, true, true, 1364529600},
        {"UTC epoch", spring_noon, true, false, 1364558400},
        {"milliseconds", spring_noon, false, true, 1364529600000},
        {"the epoch itself", beijing_epoch, true, true, 0},
        {"one second on", automation_date(year{1970} / January / 1, 8, 0, 1), true, true, 1},
        {"fraction cut off", automation_date(year{1970} / January / 1, 8, 0, 0.999), true, true, 0},
        {"toward zero before the epoch", beijing_epoch - 1.5 / 86400.0, true, true, -1},
        {"past 32 bits", automation_date(year{2038} / January / 19, 11, 14, 8), true, true,
         2147483648},
        {"milliseconds of whole seconds only",
         automation_date(year{1970} / January / 1, 8, 0, 1.75), false, true, 1000},
        {"UTC epoch itself", automation_date(year{1970} / January / 1, 0, 0, 0), true, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web::datetime_to_unix_seconds(c.date_time, c.in_seconds, c.beijing_time),
                  c.expected)
            << c.name;
    }
    // The defaults are seconds and Beijing time.
    EXPECT_EQ(web::datetime_to_unix_seconds(spring_noon), 1364529600);
}

TEST(DatetimeToUnixSeconds, SaturatesInsteadOfOverflowing) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // 1e300 days is far past int64, so the result clamps to its max.
    EXPECT_EQ(web::datetime_to_unix_seconds(1e300), max);
    EXPECT_EQ(web::datetime_to_unix_seconds(-1e300), min);
    // In milliseconds, 1e14 days is about 8.64e21, past the int64 max of about 9.22e18.
    EXPECT_EQ(web::datetime_to_unix_seconds(1e14, false), max);
    EXPECT_EQ(web::datetime_to_unix_seconds(-1e14, false), min);
    // NaN gives 0 rather than a limit.
    EXPECT_EQ(web::datetime_to_unix_seconds(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
