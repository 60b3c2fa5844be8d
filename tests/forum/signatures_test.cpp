/*
 * Tests the signature choice. read_signature_list parses the sign-list answer into ids and GBK
 * names. The fixture runs the tick sequence against a fake forum: load_signature_list, then
 * ask_random_signature_use, with the message box replaced so that each question is recorded and
 * answered by `answer`. select_signature and stop_signature_use then work on the same
 * signature_state. Loading must come before the question, because the random count follows the
 * loaded ids: Yes with four loaded ids gives four, and Yes after a failed load gives zero.
 */
#include "forum/signatures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/hooks.h"
#include "tests/support/fake_forum.h"
#include "tests/support/private_data_home.h"
#include "web/code_pages.h"

namespace {

const auto& data_home = velkora_test::use_private_data_home();

using names = std::vector<std::string>;

std::string gbk(const std::string& utf8) {
    return web::utf8_text_to_gbk(utf8);
}

// One recorded message-box call, kept so tests can check the wording and the button style.
struct question {
    std::string message;
    std::string title;
    int style;
};

class Signatures : public ::testing::Test {
  protected:
    Signatures() {
        // Three signatures are served by default, and a test may replace them before ticking.
        forum.set_signatures({{"3101", "默认签名"}, {"3102", "Velkora 测试"}, {"3103", "第三个"}});
        // The lambda captures this, records every call and returns the current `answer`, so a test
        // sets its reply before ticking. The first argument is ignored.
        platform::set_message_box_service([this](std::uintptr_t, const std::string& message,
                                                 const std::string& title, int style) {
            questions.push_back({message, title, style});
            return answer;
        });
    }
    // The lambda refers to this fixture, so the service is reset before the fixture is gone.
    ~Signatures() override { platform::set_message_box_service(nullptr); }

    // Ticking the box: load, fill the combo box, ask.
    forum::signature_box tick() {
        auto box = forum::load_signature_list(state, forum.host());
        forum::ask_random_signature_use(state);
        return box;
    }

    velkora_test::fake_forum forum;
    forum::signature_state state;
    std::vector<question> questions;
    int answer = 7;  // IDNO
};

TEST(SignatureList, IdsAndDecodedNamesAreTakenInTheAnswersOrder) {
    const auto list = forum::read_signature_list(
        R"({"no":0,"data":[{"id":11,"name":"\u9ed8\u8ba4","x":1},{"id":12,"name":"plain"}]})");
    EXPECT_EQ(list.ids, (names{"11", "12"}));
    EXPECT_EQ(list.names, (names{gbk("默认"), "plain"}));
    // An answer that is not the expected JSON gives two empty lists, not an error.
    const auto none = forum::read_signature_list("<html>not signed in</html>");
    EXPECT_TRUE(none.ids.empty());
    EXPECT_TRUE(none.names.empty());
    // Without a token the address uses qm438kt, and a given token replaces it.
    EXPECT_EQ(forum::sign_list_address("h:1"), "http://h:1/f/user/sign_list?t=qm438kt");
    EXPECT_EQ(forum::sign_list_address("h:1", "ab123cd"), "http://h:1/f/user/sign_list?t=ab123cd");
}

TEST_F(Signatures, TickingLoadsTheNamesAndAsksAboutRandomUse) {
    const auto box = tick();

    EXPECT_TRUE(box.enabled);
    EXPECT_EQ(box.names, (names{gbk("默认签名"), gbk("Velkora 测试"), gbk("第三个")}));
    EXPECT_EQ(state.signature_ids, (names{"3101", "3102", "3103"}));
    // Loading selects nothing, so no id is sent until select_signature is called.
    EXPECT_EQ(state.signature_id, "");
    EXPECT_EQ(state.random_signature_count, 0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, gbk("是否随机使用签名？"));
    EXPECT_EQ(questions[0].title, gbk("提醒"));
    EXPECT_EQ(questions[0].style, 4);  // Yes and No, no icon
    const auto request = forum.server().last_request();
    EXPECT_EQ(request.path(), "/f/user/sign_list");
    EXPECT_EQ(request.query(), "t=qm438kt");
}

TEST_F(Signatures, AnsweringYesUsesEveryLoadedSignatureAtRandom) {
    answer = 6;  // IDYES
    forum.set_signatures({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}});
    tick();
    // Yes sets the random count to the number of loaded ids: four here.
    EXPECT_EQ(state.random_signature_count, 4);

    answer = 7;
    tick();  // ticking again fetches anew and asks again
    EXPECT_EQ(state.random_signature_count, 0);
    EXPECT_EQ(questions.size(), 2u);
    // Each tick makes its own request, so the list is never reused from an earlier load.
    EXPECT_EQ(forum.server().request_count(), 2u);
}

TEST_F(Signatures, ChoosingANameSelectsItsIdAtAnyPosition) {
    forum.set_signatures(
        {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"6", "f"}, {"7", "g"}});
    tick();

    // Positions are zero-based indexes into signature_ids, so position 1 gives "2".
    forum::select_signature(state, 1);
    EXPECT_EQ(state.signature_id, "2");
    // The sixth and seventh names select their own ids, so the box never shows one signature
    // while another is sent.
    forum::select_signature(state, 5);
    EXPECT_EQ(state.signature_id, "6");
    forum::select_signature(state, 6);
    EXPECT_EQ(state.signature_id, "7");
}

TEST_F(Signatures, APositionWithoutAnIdLeavesTheChoice) {
    forum.set_signatures({{"1", "a"}, {"2", "b"}});
    tick();
    forum::select_signature(state, 0);
    // Below zero, one past the end (2 for two ids) and far past the end are all out of range, so
    // the earlier "1" stays.
    for (int position : {-1, 2, 100}) {
        forum::select_signature(state, position);
        EXPECT_EQ(state.signature_id, "1") << position;
    }
}

TEST_F(Signatures, UntickingSwitchesSignaturesOffButKeepsTheIds) {
    answer = 6;
    tick();
    forum::select_signature(state, 2);

    // Unticking clears the chosen id and the random count but keeps the loaded ids.
    const auto box = forum::stop_signature_use(state);

    EXPECT_FALSE(box.enabled);
    EXPECT_TRUE(box.names.empty());
    EXPECT_EQ(state.signature_id, "");
    EXPECT_EQ(state.random_signature_count, 0);
    EXPECT_EQ(state.signature_ids, (names{"3101", "3102", "3103"}));
}

TEST_F(Signatures, AFailedOrRefusedListLeavesNothingToChooseAndStillAsks) {
    answer = 6;
    // A stale id is planted to show that a failed load empties the list instead of keeping the old
    // one.
    state.signature_ids = {"old"};
    forum.set_require_sign_in(true);  // the user is not signed in

    const auto box = tick();

    EXPECT_TRUE(box.enabled);
    EXPECT_TRUE(box.names.empty());
    EXPECT_TRUE(state.signature_ids.empty());
    // Even with Yes, the count is zero because no ids were loaded.
    EXPECT_EQ(state.random_signature_count, 0);
    EXPECT_EQ(questions.size(), 1u);

    forum.set_require_sign_in(false);
    // The second failure comes from a misbehaving sign-list endpoint, not from being signed out.
    forum.set_behaviour(velkora_test::forum_endpoint::sign_list, {.wrong = true});
    EXPECT_TRUE(tick().names.empty());
}

}  // namespace
