#include "forum/content_picking.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using items = std::vector<std::string>;

std::vector<std::string> picks_in_order(const items& list, int times, std::int32_t& a,
                                        std::int32_t& b) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) {
        out.push_back(forum::pick_next_content(list, a, b));
    }
    return out;
}

TEST(InOrderPick, WalksTheListAndRestartsAfterTheFirstTextEqualToTheLast) {
    struct walk {
        items list;
        items expected;
    };
    const walk walks[] = {
        {{"one", "two", "three"}, {"one", "two", "three", "one", "two"}},
        {{"one", "two", "one"}, {"one", "one", "one", "one", "one"}},
        {{"a", "b", "b"}, {"a", "b", "a", "b", "a"}},
        {{}, {"", "", "", "", ""}},
    };
    for (const auto& w : walks) {
        std::int32_t a = 0;
        std::int32_t b = 0;
        EXPECT_EQ(picks_in_order(w.list, 5, a, b), w.expected);
    }
}

TEST(InOrderPick, ASingleItemIsAlwaysGivenAndLeavesBothIndexesAlone) {
    std::int32_t a = 7;
    std::int32_t b = 5;
    EXPECT_EQ(picks_in_order({"only"}, 3, a, b), (items{"only", "only", "only"}));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 5);
}

TEST(InOrderPick, AnEmptyListResetsTheWalk) {
    std::int32_t a = 3;
    std::int32_t b = 2;
    EXPECT_EQ(forum::pick_next_content({}, a, b), "");
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 0);
}

TEST(InOrderPick, AnIndexPastAShorterListGivesTheTopItemAtOnce) {
    // Four items walked to index 3, then the list is cleared and refilled.
    std::int32_t a = 0;
    std::int32_t b = 0;
    picks_in_order({"1", "2", "3", "4"}, 3, a, b);
    ASSERT_EQ(b, 3);

    std::int32_t a2 = a;
    std::int32_t b2 = b;
    EXPECT_EQ(forum::pick_next_content({"x", "y"}, a2, b2), "x");
    EXPECT_EQ(b2, 1);
    EXPECT_EQ(forum::pick_next_content({"x", "y"}, a2, b2), "y");

    EXPECT_EQ(forum::pick_next_content({"p", "q", "r", "s", "t"}, a, b), "s");
}

TEST(RandomPick, ReachesEveryIndexAndHandlesTinyLists) {
    forum::content_randomizer randomizer([] { return std::uint64_t{1234}; });
    const items list{"a", "b", "c", "d"};
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        seen.insert(forum::pick_random_content(list, randomizer));
    }
    EXPECT_EQ(seen.size(), 4u);  // the seeding counter varies the seed within one millisecond
    EXPECT_EQ(forum::pick_random_content({}, randomizer), "");
    EXPECT_EQ(forum::pick_random_content({"one"}, randomizer), "one");
}

TEST(RandomPick, TheSameClockGivesTheSameSequence) {
    forum::content_randomizer first([] { return std::uint64_t{99}; });
    forum::content_randomizer second([] { return std::uint64_t{99}; });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(first.index_below(10), second.index_below(10));
    }
}

}  // namespace
