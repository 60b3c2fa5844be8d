/*
 * Checks that app::to_gbk and app::from_gbk round-trip mixed Chinese and ASCII text, and that
 * empty input decodes to empty.
 */
#include "app/gbk_text.h"

#include <gtest/gtest.h>

namespace {

TEST(GbkText, RoundTripsChineseAndAscii) {
    const QString text = QString::fromUtf8("信息：abc 抢楼");
    const std::string gbk = app::to_gbk(text);
    EXPECT_EQ(gbk.substr(0, 4), std::string("\xD0\xC5\xCF\xA2", 4));
    EXPECT_EQ(app::from_gbk(gbk), text);
    EXPECT_TRUE(app::from_gbk("").isEmpty());
}

}  // namespace
