/*
 * Tests one watcher pass and its parts. reply_count_marker builds the text that marks a thread
 * with floor minus two replies. bar_page_address and thread_page_address build the request
 * addresses. find_thread_id scans a bar page for the first thread carrying that marker.
 * run_watcher_pass uses them in order: fetch the bar page, find the thread, then request the
 * thread page, the tbs token and the reply post from the fake forum. pass_guard keeps passes from
 * overlapping through a shared pass_flag.
 */
#include "forum/watcher_pass.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forum/forum_thread_client.h"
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
    // The count is the floor minus two, printed without trailing zeros. 10 gives "8", 0 gives "-2"
    // and 2.5 gives "0.5". 1e20 switches to exponent form, while 1234567890123 keeps all thirteen
    // digits.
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
        // The marker starts with a quote, so it matches only where the count opens a quoted title,
        // not where it ends a longer number.
        EXPECT_EQ(forum::reply_count_marker(c.floor), "\"" + c.count + gbk("个回复")) << c.floor;
    }
}

TEST(BarAddresses, EveryByteOfTheBarNameIsEscaped) {
    // Every byte is percent-escaped, ASCII letters included: "ab" becomes %61%62.
    EXPECT_EQ(forum::bar_page_address("127.0.0.1:8080", gbk("编程")),
              "http://127.0.0.1:8080/f?kw=%B1%E0%B3%CC");
    EXPECT_EQ(forum::bar_page_address("tieba.example", "ab"), "http://tieba.example/f?kw=%61%62");
    EXPECT_EQ(forum::thread_page_address("tieba.example", "8001"), "http://tieba.example/p/8001");
}

// A list as the forum writes it: the reply count before the link, "target" after it.
std::string thread_entry(const std::string& count, const std::string& id) {
    // This mirrors the markup find_thread_id expects: the count in the title, then the /p/ link,
    // then target.
    return "<span title=\"" + count + gbk("个回复") + "\">" + count + "</span><a href=\"/p/" + id +
           "\" target=\"_blank\">t</a>\r\n";
}

TEST(ThreadSearch, TakesTheFirstThreadWithTheWantedCountAndNotADecoy) {
    const std::string page = thread_entry("18", "111") + thread_entry("28", "222") +
                             thread_entry("8", "333") + thread_entry("0", "444") +
                             thread_entry("8", "555");
    // Floor 10 needs count 8. The entries for 18 and 28 contain 8个回复 but not right after a quote,
    // so 333 is first. Floor 11 needs count 9, which is absent.
    EXPECT_EQ(forum::find_thread_id(page, 10), "333");
    EXPECT_EQ(forum::find_thread_id(page, 20), "111");
    EXPECT_EQ(forum::find_thread_id(page, 2), "444");
    EXPECT_EQ(forum::find_thread_id(page, 11), "");
}

TEST(ThreadSearch, AMissingPieceGivesNoThread) {
    const std::string marker = forum::reply_count_marker(10);
    // Each page lacks one piece: the marker, the target after the link, the /p/ prefix, or a quote
    // ending the id.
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
    // The id runs from /p/ up to the first quote.
    EXPECT_EQ(forum::find_thread_id(marker + "<a href=\"/p/12345\" target", 10), "12345");
    // A "/p/" link after the first "target" belongs to another thread.
    EXPECT_EQ(forum::find_thread_id(marker + "<b target></b><a href=\"/p/9\" target", 10), "");
}

TEST(ThreadSearch, AnIdThatIsNotAllAsciiDigitsGivesNoThread) {
    const std::string marker = forum::reply_count_marker(10);
    // Only ASCII digits make an id, so query strings, paths, spaces, signs, hex and GBK digits are
    // all refused.
    const std::string ids[] = {
        "12345?pn=2",       "3001?kw=x&evil=1", "../../center", "7 001", "-7", "+7", "0x1F",
        gbk("三千"),         // raw GBK bytes
        "\xA3\xB1\xA3\xB2",  // full-width digits in GBK
    };
    for (const auto& id : ids) {
        EXPECT_EQ(forum::find_thread_id(marker + "<a href=\"/p/" + id + "\" target", 10), "") << id;
    }
    // The first thread with the count decides: a later one is not taken instead.
    EXPECT_EQ(forum::find_thread_id(thread_entry("8", "x1") + thread_entry("8", "555"), 10), "");
    // Leading zeros are kept, since the id stays text.
    EXPECT_EQ(forum::find_thread_id(thread_entry("8", "0042"), 10), "0042");
}

// A watcher pass against the local forum service, with the client and state the program holds.
class WatcherPass : public ::testing::Test {
  protected:
    // The sample bar lists thread 7003 for floor 10 and thread 7004 for floor 2.
    WatcherPass() { forum.load_sample(); }

    // Runs a pass for bar 编程 and `floor`; the reply text is "中".
    std::string run_pass(double floor, std::string host = {}) {
        // Every pass builds a new client from the fixture's state objects, which last across
        // passes. An empty host means the fake forum.
        forum::forum_thread_client client({host.empty() ? forum.host() : host, 60}, thread,
                                          signatures, replies);
        // Floor and reply text are read through callbacks. Counting the reply_text calls shows
        // whether a pass got as far as composing a reply.
        const forum::pass_reads reads{.floor = [floor] { return floor; },
                                      .reply_text =
                                          [this] {
                                              ++reply_texts_picked;
                                              return gbk("中");
                                          }};
        // bar_page_text is filled with the fetched page and stays readable after the pass.
        return forum::run_watcher_pass(client, gbk("编程"), bar_page_text, reads);
    }

    std::vector<std::string> requested_targets() const { return forum.requested_targets(); }

    velkora_test::fake_forum forum;
    forum::thread_globals thread;
    forum::signature_state signatures;
    forum::reply_globals replies;
    std::string bar_page_text;
    int reply_texts_picked = 0;
};

TEST_F(WatcherPass, FetchesTheBarPageByItsGbkNameFindsTheThreadAndRepliesThere) {
    EXPECT_EQ(run_pass(10), "7003");

    EXPECT_NE(bar_page_text.find(gbk("第十楼在这里")), std::string::npos);
    // The order is bar page, thread page, tbs token, then the post.
    EXPECT_EQ(requested_targets(),
              (std::vector<std::string>{"/f?kw=%B1%E0%B3%CC", "/p/7003", "/dc/common/tbs",
                                        "/f/commit/post/add"}));
    ASSERT_EQ(forum.replies().size(), 1u);
    // The reply is picked as GBK 中, but the form carries its UTF-8 bytes escaped.
    EXPECT_EQ(velkora_test::fake_forum::form_value(forum.replies()[0].body, "content"),
              "%E4%B8%AD");
    EXPECT_EQ(replies.last_thread_number, "7003");
    EXPECT_EQ(reply_texts_picked, 1);
    // A second pass with the same state objects finds the floor 2 thread.
    EXPECT_EQ(run_pass(2), "7004");
}

TEST_F(WatcherPass, AnUnreachableOrWrongBarPageFindsNothingAndPostsNothing) {
    forum.set_behaviour(velkora_test::forum_endpoint::bar_page, {.wrong = true});
    EXPECT_EQ(run_pass(10), "");
    // With a wrong bar page, no request goes past the first.
    EXPECT_EQ(requested_targets().size(), 1u);

    std::string closed_host;
    {
        velkora_test::fake_forum gone;
        closed_host = gone.host();
    }
    // The text is pre-filled to show that a failed fetch empties it.
    bar_page_text = "the page before";
    EXPECT_EQ(run_pass(10, closed_host), "");
    EXPECT_EQ(bar_page_text, "");
    EXPECT_TRUE(forum.replies().empty());
    EXPECT_EQ(reply_texts_picked, 0);
}

TEST_F(WatcherPass, PageTextThatIsNoThreadIdRequestsNothingMore) {
    const std::string ids[] = {"3001?kw=x&evil=1", "../../center", gbk("三千")};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        // The first thread with count 8 has an unusable id, so the valid 8001 after it must not be
        // taken.
        forum.set_threads({{.id = id, .reply_count = "8"}, {.id = "8001", .reply_count = "8"}});
        // Requests are cleared so that each id is checked against its own pass only.
        forum.server().clear_requests();

        EXPECT_EQ(run_pass(10), "");

        EXPECT_EQ(requested_targets(), std::vector<std::string>{"/f?kw=%B1%E0%B3%CC"});
        EXPECT_TRUE(forum.replies().empty());
        EXPECT_EQ(reply_texts_picked, 0);
        EXPECT_EQ(replies.last_thread_number, "");
    }
}

TEST(PassGuard, ASecondPassDuringARunningOneIsRefused) {
    forum::pass_flag flag;
    {
        // Entering marks the shared flag as running until the guard leaves scope.
        forum::pass_guard pass(flag);
        ASSERT_TRUE(pass.entered());
        EXPECT_TRUE(flag.running());
        forum::pass_guard overlapping(flag);
        EXPECT_FALSE(overlapping.entered());
    }
    // Leaving the block releases the flag, so the next guard can enter.
    EXPECT_FALSE(flag.running());
    forum::pass_guard next(flag);
    EXPECT_TRUE(next.entered());
}

}  // namespace
