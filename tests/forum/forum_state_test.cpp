#include "forum/forum_state.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "web/unix_time.h"

namespace {

// Sets the process's time zone for one test and puts the old one back.
class TimeZone : public ::testing::Test {
  protected:
    void use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> saved_ =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST_F(TimeZone, TheReplyTimeStampIsUnixTimeAtUtcPlusEightAndShiftedElsewhere) {
    use("CST-8");
    const std::int64_t before = std::time(nullptr);
    const std::int64_t stamp = web::datetime_to_unix_seconds(forum::current_local_date_time());
    const std::int64_t after = std::time(nullptr);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    use("UTC0");
    const std::int64_t utc_stamp = web::datetime_to_unix_seconds(forum::current_local_date_time());
    EXPECT_NEAR(static_cast<double>(utc_stamp), static_cast<double>(std::time(nullptr) - 28800),
                2.0);
}

TEST(RandomBetween, StaysInItsRangeAndRepeatsAfterTheSameSeed) {
    forum::seed_random(7);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i) {
        first.push_back(forum::random_between(1, 3));
        EXPECT_GE(first.back(), 1);
        EXPECT_LE(first.back(), 3);
    }
    forum::seed_random(7);
    for (int expected : first) {
        EXPECT_EQ(forum::random_between(1, 3), expected);
    }
    EXPECT_EQ(forum::random_between(4, 4), 4);
}

}  // namespace
