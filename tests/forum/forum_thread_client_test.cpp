#include "forum/forum_thread_client.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forum/watcher_pass.h"
#include "tests/support/fake_forum.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"
#include "web/code_pages.h"

namespace {

const auto& data_home = velkora_test::use_private_data_home();

using velkora_test::fake_forum;
using velkora_test::forum_endpoint;
using velkora_test::forum_thread;

std::string gbk(const std::string& utf8) {
    return web::utf8_text_to_gbk(utf8);
}

// 2023-03-15 12:00:00 local time: 1678852800 seconds after 1970-01-01 08:00:00.
constexpr double fixed_now = 45000.5;
constexpr std::string_view fixed_stamp = "1678852800";

struct log_line {
    std::uint32_t colour;
    std::string text;
    bool time_stamp;
    int size;
    std::string last_thread_number;  // as it was when the line was written
};

class ForumThreadClient : public ::testing::Test {
  protected:
    ForumThreadClient() {
        forum.set_bar("编程", "52");
        forum.set_threads({
            {.id = "8001", .reply_count = "8", .title = "八楼的帖子"},
            {.id = "1311", .reply_count = "3", .title = "a_b", .rich_text = "0", .tid = "99"},
        });
        forum.set_token("tok3n");
    }

    forum::program_services services() {
        forum::program_services s;
        s.log = [this](std::uint32_t colour, std::string_view text, bool time_stamp, int size) {
            lines.push_back(
                {colour, std::string(text), time_stamp, size, replies.last_thread_number});
        };
        s.random = [this](int low, int high) {
            draws.push_back({low, high});
            return next_draws.empty() ? low : next_draws[draws.size() - 1];
        };
        s.now = [] { return fixed_now; };
        return s;
    }

    forum::forum_thread_client make_client(int time_limit = 60) {
        return forum::forum_thread_client({forum.host(), time_limit}, thread, signatures, replies,
                                          services());
    }

    std::string thread_address(const std::string& id) const {
        return forum::thread_page_address(forum.host(), id);
    }

    std::string only_reply_form() const {
        const auto posted = forum.replies();
        EXPECT_EQ(posted.size(), 1u);
        return posted.empty() ? std::string() : posted.back().body;
    }

    fake_forum forum;
    forum::thread_globals thread;
    forum::signature_state signatures;
    forum::reply_globals replies;
    std::vector<log_line> lines;
    std::vector<std::pair<int, int>> draws;
    std::vector<int> next_draws;
};

TEST(PageJsField, TakesTheTextBetweenNameColonApostropheAndTheNextApostrophe) {
    struct field {
        std::string page;
        std::string name;
        std::string expected;
    };
    const field cases[] = {
        {"{kw:'abc',fid:'7'}", "kw", "abc"},
        {"{kw:'abc',fid:'7'}", "fid", "7"},
        {"{forum_fid:'1',fid:'2'}", "fid", "1"},  // the end of a longer name counts
        {"{KW:'upper'}", "kw", "upper"},          // ASCII letter case is ignored
        {"{kw:'never closed", "kw", ""},
        {"{kw:\"double\"}", "kw", ""},
        {"", "tid", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forum::page_js_field(c.page, c.name), c.expected) << c.page;
    }
}

TEST(ComputeMousePwd, TheScriptUnitWithoutScriptGivesEmpty) {
    EXPECT_EQ(forum::compute_mouse_pwd("1678852800"), "");
    const forum::script_unit unit;
    EXPECT_EQ(forum::compute_mouse_pwd("1678852800", &unit), "");
}

TEST_F(ForumThreadClient, OpeningAThreadReadsItsPageAndTheToken) {
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));

    EXPECT_EQ(client.kw, gbk("编程"));
    EXPECT_EQ(client.floor_num, "9");
    EXPECT_EQ(client.rich_text, "1");
    EXPECT_EQ(thread.fid, "52");
    EXPECT_EQ(thread.tid, "8001");
    EXPECT_EQ(client.tbs, "tok3n");
    EXPECT_EQ(client.thread_number, "8001");
    EXPECT_EQ(client.title, gbk("八楼的帖子"));
    EXPECT_EQ(forum.server().last_request().path(), "/dc/common/tbs");
}

TEST_F(ForumThreadClient, TitleIsCutAtItsFirstUnderscoreAndTheWholeIdIsTheNumber) {
    auto client = make_client();
    client.open_thread_page(thread_address("1311"));
    EXPECT_EQ(client.title, "a");
    EXPECT_EQ(client.thread_number, "1311");
    EXPECT_EQ(client.rich_text, "0");
    EXPECT_EQ(thread.tid, "99");
    // An address outside the forum host gives no number.
    client.open_thread_page("http://elsewhere.invalid/p/5");
    EXPECT_EQ(client.thread_number, "");
}

TEST_F(ForumThreadClient, APageWithoutFieldsEmptiesThemAllButTheTokenIsStillFetched) {
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));
    client.open_thread_page(thread_address("404404"));  // the forum's "gone" page

    EXPECT_EQ(client.kw, "");
    EXPECT_EQ(client.floor_num, "");
    EXPECT_EQ(client.rich_text, "");
    EXPECT_EQ(client.title, "");
    EXPECT_EQ(thread.fid, "");
    EXPECT_EQ(thread.tid, "");
    EXPECT_EQ(client.thread_number, "404404");
    EXPECT_EQ(client.tbs, "tok3n");
}

TEST_F(ForumThreadClient, AThreadPageThatTakesTooLongLeavesTheFieldsEmpty) {
    constexpr auto delay = std::chrono::seconds(4);
    forum.set_behaviour(forum_endpoint::thread_page, {.delay = delay});
    auto client = make_client(1);

    const auto start = std::chrono::steady_clock::now();
    client.open_thread_page(thread_address("8001"));
    const auto took = std::chrono::steady_clock::now() - start;

    // Given up at its limit of 1 s: a client that waited for the page would take all the delay.
    EXPECT_LT(took, delay);
    EXPECT_EQ(client.kw, "");
    EXPECT_EQ(client.title, "");
    EXPECT_EQ(thread.fid, "");
    EXPECT_EQ(client.thread_number, "8001");
    EXPECT_EQ(client.tbs, "tok3n");
}

TEST(ThreadTitle, NeedsTheTitleElementAndAnUnderscoreBehindIt) {
    velkora_test::http_test_server server;
    server.set_response("/p/1", velkora_test::response::text(200, "<TITLE>Upper_bar</TITLE>"));
    server.set_response("/p/2", velkora_test::response::text(200, "<title>no underscore</title>"));
    server.set_response("/p/3", velkora_test::response::text(200, "a_b <h1>no title</h1>"));
    forum::thread_globals thread;
    forum::signature_state signatures;
    forum::reply_globals replies;
    forum::forum_thread_client client({server.host_port()}, thread, signatures, replies);

    const std::pair<std::string, std::string> cases[] = {{"1", "Upper"}, {"2", ""}, {"3", ""}};
    for (const auto& [id, title] : cases) {
        client.open_thread_page(server.url("/p/" + id));
        EXPECT_EQ(client.title, title) << id;
        EXPECT_EQ(client.thread_number, id);
    }
}

TEST(OpenThreadPageSimple, ReadsTheFieldsAndTheTokenFromThePageAlone) {
    velkora_test::http_test_server server;
    server.set_response("/p/77", velkora_test::response::text(
                                     200,
                                     "<title>t_x</title><script>var a={kw:'k',floor_num:'4',"
                                     "fid:'5',rich_text:'1',tid:'77'};tbs = \"pagetoken\";"));
    forum::thread_globals thread;
    forum::signature_state signatures;
    forum::reply_globals replies;
    forum::forum_thread_client client({server.host_port()}, thread, signatures, replies);
    client.thread_number = "earlier";

    client.open_thread_page_simple(server.url("/p/77"));

    EXPECT_EQ(client.kw, "k");
    EXPECT_EQ(client.floor_num, "4");
    EXPECT_EQ(client.rich_text, "1");
    EXPECT_EQ(thread.fid, "5");
    EXPECT_EQ(thread.tid, "77");
    EXPECT_EQ(client.tbs, "pagetoken");
    EXPECT_EQ(client.thread_number, "earlier");
    EXPECT_EQ(client.title, "");
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(ForumThreadClient, AReplyPostsTheFormInItsOrderAndLogsGreen) {
    signatures.signature_id = "42";
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));

    client.post_reply(gbk("中"));

    EXPECT_EQ(only_reply_form(),
              "kw=%E7%BC%96%E7%A8%8B&ie=utf-8&rich_text=1&floor_num=9&fid=52&tid=8001&mouse_pwd="
              "&mouse_pwd_t=" +
                  std::string(fixed_stamp) +
                  "&mouse_pwd_isclick=1&content=%E4%B8%AD&sign_id=42&anonymous=0&tbs=tok3n"
                  "&vcode=&vcode_md5=");
    const auto post = forum.replies().back();
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(client.mouse_pwd_t, fixed_stamp);
    EXPECT_EQ(client.mouse_pwd, "");
    EXPECT_EQ(client.mouse_pwd_isclick, "1");

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, 0x00FF00u);
    EXPECT_EQ(lines[0].text, gbk("回复成功。\r\n帖子号：8001  标题：八楼的帖子\r\n"));
    EXPECT_TRUE(lines[0].time_stamp);
    EXPECT_EQ(lines[0].size, 9);
    EXPECT_EQ(lines[0].last_thread_number, "8001");  // set before the line
    EXPECT_EQ(replies.last_thread_number, "8001");
}

TEST_F(ForumThreadClient, AsciiAndEmptyRepliesAreEncodedByteForByte) {
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));
    client.post_reply("ab", "v1");
    client.post_reply("");

    const auto posted = forum.replies();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(fake_forum::form_value(posted[0].body, "content"), "%61%62");
    EXPECT_EQ(fake_forum::form_value(posted[0].body, "vcode"), "v1");
    EXPECT_EQ(fake_forum::form_value(posted[1].body, "content"), "");
    EXPECT_EQ(fake_forum::form_value(posted[1].body, "sign_id"), "");
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(ForumThreadClient, TextFromThePageStaysInItsOwnField) {
    forum.set_threads(
        {{.id = "8002", .reply_count = "8", .title = "t", .tid = "7&content=x{tbs}"}});
    auto client = make_client();
    client.open_thread_page(thread_address("8002"));
    client.post_reply(gbk("中"));

    const std::string form = only_reply_form();
    EXPECT_EQ(fake_forum::form_value(form, "tid"), "7%26content%3Dx%7Btbs%7D");
    EXPECT_EQ(fake_forum::form_value(form, "content"), "%E4%B8%AD");
    EXPECT_EQ(form.find("content=x"), std::string::npos);
    EXPECT_EQ(fake_forum::form_value(form, "tbs"), "tok3n");
}

TEST_F(ForumThreadClient, ARefusedReplyLogsRedWithTheErrorNumberThenRemembersTheThread) {
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));
    client.post_reply("first");
    forum.set_reply_error(12);
    client.open_thread_page(thread_address("1311"));

    client.post_reply("second");

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].colour, 0x0000FFu);
    EXPECT_EQ(lines[1].text, gbk("回复失败。错误代码12\r\n帖子号：1311标题：a\r\n"));
    EXPECT_TRUE(lines[1].time_stamp);
    EXPECT_EQ(lines[1].size, 9);
    // The line is written while the previous number is still remembered.
    EXPECT_EQ(lines[1].last_thread_number, "8001");
    EXPECT_EQ(replies.last_thread_number, "1311");
}

TEST_F(ForumThreadClient, AnAnswerWithoutACodeOrWithoutAnAnswerGivesAnEmptyErrorCode) {
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));
    forum.set_reply_answer(R"({"err":1,"no":7)");  // cut off: no JSON, no comma after the number
    client.post_reply("x");
    forum.set_reply_answer(R"({"No":0,"error":"letter case counts"})");
    client.post_reply("x");
    forum.set_reply_answer("");  // an empty answer, as a failed request gives
    client.post_reply("x");

    const std::string failed = gbk("回复失败。错误代码\r\n帖子号：8001标题：八楼的帖子\r\n");
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.colour, 0x0000FFu);
    }
    EXPECT_EQ(lines[0].text, failed);
    EXPECT_EQ(lines[1].text, gbk("回复失败。错误代码0\r\n帖子号：8001标题：八楼的帖子\r\n"));
    EXPECT_EQ(lines[2].text, failed);
    EXPECT_EQ(replies.last_thread_number, "8001");
}

TEST_F(ForumThreadClient, OnlyATopLevelNoOfZeroIsASuccess) {
    struct answer {
        std::string text;
        std::string error_number;  // "" and success when `success`
        bool success = false;
    };
    const answer answers[] = {
        {R"({"no":12,"err_code":12,"data":{"err_no":0}})", "12"},
        {R"({"no": 0, "err_code": 0, "data": {}})", "", true},
        {"{\r\n\t\"no\" :\t0\n}", "", true},
        {R"({"err":1,"no":7})", "7"},  // the value, also without a comma after it
        {R"({"no":-3,"error":"busy"})", "-3"},
        {R"({"err_code":12,"data":{"no":0}})", ""},  // "no" nested only
        {R"({"no":"0","error":"a text is not the number"})", "0"},
        {R"({"no":null})", "null"},
        // Only the whole number 0: values that merely round to 0 are failures, as written.
        {R"({"no":1e-999})", "1e-999"},
        {R"({"no":-1e-999,"error":"x"})", "-1e-999"},
        {R"({"no":2e-324,"error":"x"})", "2e-324"},
        {R"({"no":0.0,"error":"x"})", "0.0"},
        // A fraction is the member's own text, wherever another key ends in no" and however
        // the member is spaced.
        {R"({"err_no":0,"no":1.5,"error":"x"})", "1.5"},
        {R"({"no" : 2.5,"error":"x"})", "2.5"},
        {R"({"data":{"no":0.5},"no":0,"no":3.5E+1})", "3.5E+1"},  // the last of repeated keys
        {R"({"no":1.5,"data":{"no":0}})", "1.5"},  // a nested "no" after it counts for nothing
        {R"({"no":1.5,"x":2.5})", "1.5"},          // nor does another key's fraction
        {R"([{"no":0}])", ""},
        // No JSON: the text from no": to the next comma.
        {R"(<html>"no":0, is no JSON</html>)", "0"},
        {R"({"no":12,"error":"cut off)", "12"},
        {"", ""},
    };
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));
    for (const auto& a : answers) {
        SCOPED_TRACE(a.text);
        lines.clear();
        forum.set_reply_answer(a.text);
        client.post_reply("x");

        ASSERT_EQ(lines.size(), 1u);
        if (a.success) {
            EXPECT_EQ(lines[0].colour, 0x00FF00u);
            EXPECT_EQ(lines[0].text, gbk("回复成功。\r\n帖子号：8001  标题：八楼的帖子\r\n"));
        } else {
            EXPECT_EQ(lines[0].colour, 0x0000FFu);
            EXPECT_EQ(lines[0].text, gbk("回复失败。错误代码" + a.error_number +
                                         "\r\n帖子号：8001标题：八楼的帖子\r\n"));
        }
    }
}

TEST_F(ForumThreadClient, ANoNestedAnyDeepIsAFailureAndCrashesNothing) {
    // Deep enough to overflow the stack of any code that recurses once a level.
    constexpr std::size_t levels = 75'000;
    const std::string deep_array = std::string(levels, '[') + std::string(levels, ']');
    std::string deep_object;
    for (std::size_t i = 0; i < levels; ++i) {
        deep_object += R"({"a":)";
    }
    deep_object += "0" + std::string(levels, '}');
    struct answer {
        std::string text;
        std::string error_number;
    };
    const answer answers[] = {
        {R"({"no":[[1,2]],"error":"shallow"})", "[[1,2]]"},  // written out as JSON
        {"{\"no\":" + deep_array + "}", ""},                 // no comma behind it
        {"{\"no\":" + deep_array + R"(,"error":"deep"})", deep_array},
        {"{\"no\":" + deep_object + "}", ""},
    };
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));
    for (const auto& a : answers) {
        SCOPED_TRACE(a.text.substr(0, 40));
        lines.clear();
        forum.set_reply_answer(a.text);
        client.post_reply("x");

        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].colour, 0x0000FFu);
        EXPECT_EQ(lines[0].text, gbk("回复失败。错误代码" + a.error_number +
                                     "\r\n帖子号：8001标题：八楼的帖子\r\n"));
    }
}

TEST_F(ForumThreadClient, RandomSignaturesAreDrawnAnewForEveryReply) {
    signatures.signature_ids = {"301", "302", "303"};
    signatures.random_signature_count = 3;
    signatures.signature_id = "chosen";
    next_draws = {3, 1, 2};
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));

    for (int i = 0; i < 3; ++i) {
        client.post_reply("x");
    }

    std::vector<std::string> sent;
    for (const auto& post : forum.replies()) {
        sent.push_back(fake_forum::form_value(post.body, "sign_id").value_or("?"));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"303", "301", "302"}));
    EXPECT_EQ(draws, (std::vector<std::pair<int, int>>(3, {1, 3})));
    EXPECT_EQ(signatures.signature_id, "302");
}

TEST_F(ForumThreadClient, WithoutRandomUseTheChosenSignatureIsSentEveryTime) {
    signatures.signature_ids = {"301", "302"};
    signatures.signature_id = "302";
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));
    client.post_reply("x");
    client.post_reply("y");

    for (const auto& post : forum.replies()) {
        EXPECT_EQ(fake_forum::form_value(post.body, "sign_id"), "302");
    }
    EXPECT_TRUE(draws.empty());
}

TEST_F(ForumThreadClient, TheScriptUnitsResultBecomesMousePwd) {
    struct stamping_unit : forum::script_unit {
        std::string run(std::string_view procedure,
                        const std::vector<std::string>& arguments) const override {
            return std::string(procedure) + ":" + (arguments.empty() ? "" : arguments[0]);
        }
    } unit;
    auto links = services();
    links.script = &unit;
    forum::forum_thread_client client({forum.host()}, thread, signatures, replies, links);
    client.open_thread_page(thread_address("8001"));
    client.post_reply("x");

    EXPECT_EQ(client.mouse_pwd, "test:" + std::string(fixed_stamp));
    EXPECT_EQ(fake_forum::form_value(only_reply_form(), "mouse_pwd"),
              "%74%65%73%74%3A%31%36%37%38%38%35%32%38%30%30");
}

TEST_F(ForumThreadClient, ACopyHoldsTheSameFields) {
    auto client = make_client();
    client.open_thread_page(thread_address("8001"));
    const forum::forum_thread_client copy = client.forum_client_copy();
    client.open_thread_page(thread_address("1311"));

    EXPECT_EQ(copy.thread_number, "8001");
    EXPECT_EQ(copy.title, gbk("八楼的帖子"));
    EXPECT_EQ(copy.tbs, "tok3n");
    EXPECT_EQ(copy.settings().forum_host, forum.host());
}

TEST_F(ForumThreadClient, OnePassFindsTheThreadAndRepliesThere) {
    forum.set_threads({
        {.id = "7001", .reply_count = "18", .title = "decoy"},
        {.id = "7003", .reply_count = "8", .title = "target thread"},
    });
    auto client = make_client();

    std::string bar_page;
    const forum::pass_reads reads{.floor = [] { return 10.0; },
                                  .reply_text = [] { return gbk("中"); }};
    ASSERT_EQ(forum::run_watcher_pass(client, gbk("编程"), bar_page, reads), "7003");

    const std::string form = only_reply_form();
    EXPECT_EQ(fake_forum::form_value(form, "tid"), "7003");
    EXPECT_EQ(fake_forum::form_value(form, "content"), "%E4%B8%AD");
    EXPECT_EQ(fake_forum::form_value(form, "vcode"), "");
    EXPECT_EQ(replies.last_thread_number, "7003");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, 0x00FF00u);
}

}  // namespace
