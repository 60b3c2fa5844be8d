/*
 * Tests how the program decides whether the user is signed in. read_login_state judges page text
 * by the log-out word and takes the name after the account link. account_centre_address builds the
 * centre address. check_login_state fetches that centre from a fake forum, sending cookies from
 * the process-wide cookie store. The cookie test expires its sign-in cookie at the end, so the
 * shared store does not keep it.
 */
#include "forum/login_state.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/cookie_store.h"
#include "tests/support/fake_forum.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"
#include "web/code_pages.h"

namespace {

// Held at namespace scope, so the call runs during static initialisation, before any test in this
// file.
const auto& data_home = velkora_test::use_private_data_home();

// Expected names are written in UTF-8, but account_name is compared in GBK form.
std::string gbk(const std::string& utf8) {
    return web::utf8_text_to_gbk(utf8);
}

TEST(LoginState, ReadsTheLogOutLinkAndTheNameFromTheDecodedPage) {
    struct page {
        std::string text;  // as it comes from the service
        bool logged_in;
        std::string name;  // UTF-8
    };
    // Percent-escaped text is decoded before reading, so the second case finds 退出 and the name 张三.
    // The name is the link text up to its first space. The log-out word alone marks the user as
    // signed in, and 登录 without 退出 does not.
    const page cases[] = {
        {"<a href=\"/c?from=pp\">Tom the user</a><a>退出</a>", true, "Tom"},
        {"<a href=\"/c?from=pp\">%E5%BC%A0%E4%B8%89 x</a>%E9%80%80%E5%87%BA", true, "张三"},
        {"<a>退出</a><a href=\"/c?from=pp\">nospace</a>", true, ""},
        {"<a>退出</a>", true, ""},
        {"<a href=\"/c?from=pp\">Tom the user</a><a>登录</a>", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        const auto state = forum::read_login_state(c.text);
        EXPECT_EQ(state.logged_in, c.logged_in) << c.text;
        EXPECT_EQ(state.account_name, gbk(c.name)) << c.text;
    }
}

TEST(LoginState, TheAccountCentreIsPlainHttpOnTheAccountHost) {
    // The host is used as given, port included, with no https upgrade.
    EXPECT_EQ(forum::account_centre_address("passport.example"), "http://passport.example/center");
    EXPECT_EQ(forum::account_centre_address("127.0.0.1:81"), "http://127.0.0.1:81/center");
}

TEST(LoginState, TheAccountCentreTellsASignedInUserByTheCookie) {
    velkora_test::fake_forum forum;
    // Before any cookie is added, the fake forum's centre answers as signed out.
    EXPECT_FALSE(forum::check_login_state(forum.host()).logged_in);

    platform::cookie sign_in;
    sign_in.domain = "127.0.0.1";
    sign_in.name = forum.sign_in_cookie_name();
    // sign_in returns the cookie value that the fake forum accepts for that user.
    sign_in.value = forum.sign_in("tester_one");
    ASSERT_TRUE(platform::shared_cookie_store().add(sign_in));

    const auto state = forum::check_login_state(forum.host());
    EXPECT_TRUE(state.logged_in);
    EXPECT_EQ(state.account_name, "tester_one");
    EXPECT_EQ(forum.server().last_request().method, "GET");
    EXPECT_EQ(forum.server().last_request().target, "/center");

    // The service answers plain HTTP with a redirect (to https); the client follows it.
    velkora_test::http_test_server moved;
    // The second server only redirects to the fake forum, so the name can come only from following
    // the redirect. One request to it shows the redirect is fetched once, not looped.
    moved.set_response("/center",
                       velkora_test::response::redirect(302, "http://" + forum.host() + "/center"));
    EXPECT_EQ(forum::check_login_state(moved.host_port()).account_name, "tester_one");
    EXPECT_EQ(moved.request_count(), 1u);

    // Re-adding the cookie with expiry 1 replaces it with an expired one, which drops it from the
    // shared store.
    sign_in.expires = 1;  // in the past: removes it
    platform::shared_cookie_store().add(sign_in);
}

TEST(LoginState, AnUnreachableCentreReadsAsNotSignedIn) {
    std::string closed_host;
    {
        // The fake forum is destroyed at the end of the block, so closed_host names an address
        // where nothing listens. A failed connection must read as signed out.
        velkora_test::fake_forum gone;
        closed_host = gone.host();
    }
    EXPECT_FALSE(forum::check_login_state(closed_host).logged_in);
}

}  // namespace
