#include "forum/watcher_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "forum/pass_guard.h"
#include "tests/support/fake_forum.h"
#include "tests/support/private_data_home.h"
#include "web/code_pages.h"

namespace {

const auto& data_home = velkora_test::use_private_data_home();

std::string gbk(const std::string& utf8) {
    return web::utf8_text_to_gbk(utf8);
}

TEST(ReplyCountMarker, IsAQuoteTheFloorLessTwoAndTheRepliesWord) {
    struct marker {
        double floor;
        std::string count;
    };
    const marker cases[] = {
        {10, "8"},
        {2, "0"},
        {0, "-2"},
        {2.5, "0.5"},
        {1e20, "1e+20"},
        {12.25, "10.25"},
        {1234567890123.0, "1234567890121"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forum::reply_count_marker(c.floor), "\"" + c.count + gbk("个回复")) << c.floor;
    }
}

TEST(BarAddresses, EveryByteOfTheBarNameIsEscaped) {
    EXPECT_EQ(forum::bar_page_address("127.0.0.1:8080", gbk("编程")),
              "http://127.0.0.1:8080/f?kw=%B1%E0%B3%CC");
    EXPECT_EQ(forum::bar_page_address("tieba.example", "ab"), "http://tieba.example/f?kw=%61%62");
    EXPECT_EQ(forum::thread_page_address("tieba.example", "8001"), "http://tieba.example/p/8001");
}

// A list as the forum writes it: the reply count before the link, "target" after it.
std::string thread_entry(const std::string& count, const std::string& id) {
    return "<span title=\"" + count + gbk("个回复") + "\">" + count + "</span><a href=\"/p/" + id +
           "\" target=\"_blank\">t</a>\r\n";
}

TEST(ThreadSearch, TakesTheFirstThreadWithTheWantedCountAndNotADecoy) {
    const std::string page = thread_entry("18", "111") + thread_entry("28", "222") +
                             thread_entry("8", "333") + thread_entry("0", "444") +
                             thread_entry("8", "555");
    EXPECT_EQ(forum::find_thread_id(page, 10), "333");
    EXPECT_EQ(forum::find_thread_id(page, 20), "111");
    EXPECT_EQ(forum::find_thread_id(page, 2), "444");
    EXPECT_EQ(forum::find_thread_id(page, 11), "");
}

TEST(ThreadSearch, AMissingPieceGivesNoThread) {
    const std::string marker = forum::reply_count_marker(10);
    const std::string pages[] = {
        "",
        "<p>busy, try later</p>",
        marker + "\"><a href=\"/p/333\">and nothing after it",
        marker + "\"><a href=\"/x/333\" target=\"_blank\">",  // no "/p/"
        marker + "\"><a href=/p/333 target=_blank>",          // no closing quote before target
    };
    for (const auto& page : pages) {
        EXPECT_EQ(forum::find_thread_id(page, 10), "") << page;
    }
}

TEST(ThreadSearch, TheIdEndsAtTheFirstQuoteAndTheSearchStaysBeforeTarget) {
    const std::string marker = forum::reply_count_marker(10);
    EXPECT_EQ(forum::find_thread_id(marker + "<a href=\"/p/12345?pn=2\" target", 10), "12345?pn=2");
    // A "/p/" link after the first "target" belongs to another thread.
    EXPECT_EQ(forum::find_thread_id(marker + "<b target></b><a href=\"/p/9\" target", 10), "");
}

TEST(BarSearch, FetchesTheBarPageByItsGbkNameAndFindsTheThread) {
    velkora_test::fake_forum forum;
    forum.load_sample();

    const auto found = forum::search_bar(forum.host(), gbk("编程"), 10);

    EXPECT_EQ(found.thread_id, "7003");
    EXPECT_NE(found.bar_page_text.find(gbk("第十楼在这里")), std::string::npos);
    const auto request = forum.server().last_request();
    EXPECT_EQ(request.path(), "/f");
    EXPECT_EQ(request.query(), "kw=%B1%E0%B3%CC");
    EXPECT_EQ(forum::search_bar(forum.host(), gbk("编程"), 2).thread_id, "7004");
}

TEST(BarSearch, AnUnreachableOrWrongBarPageFindsNothing) {
    velkora_test::fake_forum forum;
    forum.load_sample();
    forum.set_behaviour(velkora_test::forum_endpoint::bar_page, {.wrong = true});
    EXPECT_EQ(forum::search_bar(forum.host(), gbk("编程"), 10).thread_id, "");

    std::string closed_host;
    {
        velkora_test::fake_forum gone;
        closed_host = gone.host();
    }
    const auto found = forum::search_bar(closed_host, gbk("编程"), 10);
    EXPECT_EQ(found.bar_page_text, "");
    EXPECT_EQ(found.thread_id, "");
}

TEST(PassGuard, ASecondPassDuringARunningOneIsRefused) {
    forum::pass_flag flag;
    {
        forum::pass_guard pass(flag);
        ASSERT_TRUE(pass.entered());
        EXPECT_TRUE(flag.running());
        forum::pass_guard overlapping(flag);
        EXPECT_FALSE(overlapping.entered());
    }
    EXPECT_FALSE(flag.running());
    forum::pass_guard next(flag);
    EXPECT_TRUE(next.entered());
}

}  // namespace
