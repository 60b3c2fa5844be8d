#include "tests/support/fake_forum.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "web/code_pages.h"
#include "web/marker_search.h"

namespace {

using namespace std::chrono_literals;
using velkora_test::fake_forum;
using velkora_test::forum_behaviour;
using velkora_test::forum_endpoint;
using velkora_test::test_client;

std::string gbk(std::string_view utf8) {
    return web::utf8_text_to_gbk(utf8);
}

// The path and query of an address.
std::string target_of(const std::string& url) {
    return url.substr(url.find('/', 7));
}

// The thread id the bar page gives for a reply count, read the way the watcher reads it.
std::string thread_for(const std::string& bar_page, std::string_view count) {
    const std::string piece =
        web::text_between(bar_page, "\"" + std::string(count) + gbk("个回复"), "target");
    return web::text_between(piece, "/p/", "\"");
}

class FakeForum : public ::testing::Test {
  protected:
    FakeForum() {
        forum.set_bar("编程", "52");
        forum.set_threads({
            {.id = "501", .reply_count = "18", .title = "十八"},
            {.id = "502", .reply_count = "8", .title = "a_b", .floor_num = "77"},
            {.id = "503", .reply_count = "0", .title = "零", .kw = "别的吧", .rich_text = "0"},
            {.id = "504", .reply_count = "9223372036854775807", .title = "满"},
        });
    }

    fake_forum forum;
    test_client client{forum.port()};
};

TEST_F(FakeForum, BarPageListsTheCountBeforeEachLinkAndOnlyForItsBar) {
    const auto page = client.get("/f?kw=%B1%E0%B3%CC");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=GBK");
    EXPECT_EQ(thread_for(page.body, "8"), "502");  // the 18 before it is no match
    EXPECT_EQ(thread_for(page.body, "18"), "501");
    EXPECT_EQ(thread_for(page.body, "0"), "503");
    EXPECT_EQ(thread_for(page.body, "9"), "");

    EXPECT_EQ(thread_for(client.get("/f?kw=%61%62").body, "8"), "");

    forum.set_bar_page_size(300'000);
    const auto big = client.get("/f?kw=%b1%e0%b3%cc");
    EXPECT_EQ(big.body.size(), 300'000u);
    EXPECT_EQ(thread_for(big.body, "8"), "502");
    EXPECT_EQ(forum.server().connections_accepted(), 1);
}

TEST_F(FakeForum, ThreadPageCarriesTheTitleAndTheScriptFields) {
    struct field_case {
        std::string id, title, kw, floor_num, fid, rich_text, tid;
    };
    const field_case cases[] = {
        {"501", "十八", "编程", "19", "52", "1", "501"},  // the defaults
        {"502", "a", "编程", "77", "52", "1", "502"},     // the title is cut at its underscore
        {"503", "零", "别的吧", "1", "52", "0", "503"},
        {"504", "满", "编程", "9223372036854775808", "52", "1", "504"},  // past the range of long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto page = client.get("/p/" + c.id).body;
        EXPECT_EQ(web::text_between(page, "<title>", "_"), gbk(c.title));
        EXPECT_EQ(web::text_between(page, "kw:'", "'"), gbk(c.kw));
        EXPECT_EQ(web::text_between(page, "floor_num:'", "'"), c.floor_num);
        EXPECT_EQ(web::text_between(page, "fid:'", "'"), c.fid);
        EXPECT_EQ(web::text_between(page, "rich_text:'", "'"), c.rich_text);
        EXPECT_EQ(web::text_between(page, "tid:'", "'"), c.tid);
    }
    const auto gone = client.get("/p/999");
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(web::text_between(gone.body, "<title>", "_"), "");
}

TEST_F(FakeForum, TokenAndReplyAnswerAsConfiguredAndRecordTheForms) {
    forum.set_token("tok123");
    EXPECT_EQ(web::text_between(client.get("/dc/common/tbs").body, "tbs\":\"", "\""), "tok123");

    forum.set_count_replies(true);
    const auto ok = client.post("/f/commit/post/add", "kw=%E7%BC%96&tid=502&content=%E4%B8%AD");
    EXPECT_NE(ok.body.find("no\":0"), std::string::npos);
    EXPECT_EQ(thread_for(client.get("/f?kw=%B1%E0%B3%CC").body, "9"), "502");

    forum.set_reply_error(12);
    const auto refused = client.post("/f/commit/post/add", "tid=501");
    EXPECT_EQ(refused.body.find("no\":0"), std::string::npos);
    EXPECT_EQ(web::text_between(refused.body, "no\":", ","), "12");

    forum.set_reply_answer(R"({"no":34})");
    EXPECT_EQ(client.post("/f/commit/post/add", "tid=501").body, R"({"no":34})");

    const auto replies = forum.replies();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].body, "kw=%E7%BC%96&tid=502&content=%E4%B8%AD");
    EXPECT_EQ(fake_forum::form_value(replies[0].body, "content"), "%E4%B8%AD");
    EXPECT_EQ(fake_forum::form_value(replies[0].body, "sign_id"), std::nullopt);
}

TEST_F(FakeForum, SignatureListGivesIdsAndEscapedNamesInOrder) {
    forum.set_signatures({{"11", "签名"}, {"12", "a\"b"}, {"13", "😀"}});
    EXPECT_EQ(client.get("/f/user/sign_list?t=qm438kt").body,
              R"({"no":0,"error":"","data":[{"id":11,"name":"\u7b7e\u540d","in_use":0},)"
              R"({"id":12,"name":"a\"b","in_use":0},{"id":13,"name":"\ud83d\ude00","in_use":0}]})");
}

TEST_F(FakeForum, SignInThroughTheLoginPagesShowsTheAccountInTheCentre) {
    const auto signed_out = client.get("/center");
    EXPECT_EQ(signed_out.body.find("退出"), std::string::npos);

    const auto to_form = client.get(target_of(forum.login_start_url()));
    EXPECT_EQ(to_form.status, 302);
    EXPECT_EQ(to_form.header("Location"), forum.login_form_url());

    const std::string form_target = target_of(forum.login_form_url());
    const auto form = client.get(form_target);
    EXPECT_NE(form.body.find("name=\"username\""), std::string::npos);
    EXPECT_EQ(form.header("Set-Cookie"), "");

    const auto submitted = client.post(form_target, "username=%E5%B0%8F%E6%98%8E&password=x");
    EXPECT_EQ(submitted.status, 302);
    EXPECT_EQ(submitted.header("Location"), "http://" + forum.host() + "/center");
    const std::string cookie = submitted.header("Set-Cookie");
    ASSERT_TRUE(cookie.starts_with(forum.sign_in_cookie_name() + "="));

    const auto centre =
        client.get("/center", "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n");
    EXPECT_NE(centre.body.find("退出"), std::string::npos);
    EXPECT_EQ(web::text_between(centre.body, "from=pp\">", " "), "小明");

    forum.set_account_name("tester");
    const std::string preset =
        "Cookie: a=b; " + forum.sign_in_cookie_name() + "=" + forum.sign_in() + "\r\n";
    EXPECT_EQ(web::text_between(client.get("/center", preset).body, "from=pp\">", " "), "tester");
}

TEST_F(FakeForum, RequiredSignInRefusesSignaturesAndReplies) {
    forum.set_require_sign_in(true);
    forum.set_signatures({{"11", "x"}});
    const std::string cookie =
        "Cookie: " + forum.sign_in_cookie_name() + "=" + forum.sign_in() + "\r\n";
    EXPECT_EQ(client.get("/f/user/sign_list?t=qm438kt").body.find("{\"id\":"), std::string::npos);
    EXPECT_NE(client.get("/f/user/sign_list?t=qm438kt", cookie).body.find("{\"id\":11,"),
              std::string::npos);
    EXPECT_EQ(client.post("/f/commit/post/add", "tid=1").body.find("no\":0"), std::string::npos);
    EXPECT_NE(client.post("/f/commit/post/add", "tid=1", cookie).body.find("no\":0"),
              std::string::npos);
}

TEST_F(FakeForum, EndpointsCanBeSlowWrongOrSilent) {
    forum.set_behaviour(forum_endpoint::thread_page, forum_behaviour{.delay = 200ms});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(web::text_between(client.get("/p/502").body, "tid:'", "'"), "502");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    forum.set_behaviour(forum_endpoint::thread_page, forum_behaviour{.wrong = true});
    forum.set_behaviour(forum_endpoint::bar_page, forum_behaviour{.wrong = true});
    forum.set_behaviour(forum_endpoint::token, forum_behaviour{.wrong = true});
    EXPECT_EQ(web::text_between(client.get("/p/502").body, "tid:'", "'"), "");
    EXPECT_EQ(thread_for(client.get("/f?kw=%B1%E0%B3%CC").body, "8"), "");
    EXPECT_EQ(client.get("/dc/common/tbs").body.find("tbs"), std::string::npos);

    forum.set_behaviour(forum_endpoint::reply, forum_behaviour{.silent = true});
    std::thread waiting([port = forum.port()] {
        test_client other(port);
        EXPECT_FALSE(other.post("/f/commit/post/add", "tid=1").complete);
    });
    ASSERT_TRUE(forum.server().wait_for_requests(5));
    std::this_thread::sleep_for(300ms);
    start = std::chrono::steady_clock::now();
    forum.server().stop();
    waiting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
