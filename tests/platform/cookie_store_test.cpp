/*
 * Tests the cookie store in five ways. It checks that adds replace, expire and reject cookies and
 * tell listeners only of real changes. Only cookies with an expiry are written to disk, in a 0600
 * file inside a 0700 folder, and reopening the store removes what a cut-short save left.
 * Set-Cookie value and attribute text is read into cookies filed under the address's host as
 * libcurl reads it. Requests that use the shared store send its cookies back. Each fixture test
 * starts with no store-test folder under the private data home.
 */
#include "platform/cookie_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <map>

#include "platform/http_request.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"
#include "tests/support/test_files.h"

namespace {

using velkora_test::http_test_server;
using velkora_test::response;

// Set up at static initialization, before any test runs; both the fixture's file and the shared
// store's file lie under it.
const auto& data_home = velkora_test::use_private_data_home();

std::int64_t in_a_day() {
    // 86400 seconds is 24 × 60 × 60, so a cookie given this expiry is lasting and not yet expired.
    return static_cast<std::int64_t>(std::time(nullptr)) + 86400;
}

// Every cookie made here is on forum.example with the default path and flags. Leaving expires at 0
// makes a session cookie, which the tests below expect to stay out of the file.
platform::cookie make(std::string name, std::string value, std::int64_t expires = 0) {
    platform::cookie c;
    c.domain = "forum.example";
    c.name = std::move(name);
    c.value = std::move(value);
    c.expires = expires;
    return c;
}

class CookieStore : public ::testing::Test {
  protected:
    std::filesystem::path file = data_home / "store-test" / "cookies.txt";
    // Removing the whole folder, not only the file, leaves no entries from an earlier test, so the
    // later count of directory entries and the mode checks see only this test's store.
    void SetUp() override { std::filesystem::remove_all(file.parent_path()); }
};

TEST_F(CookieStore, AddsReplacesAndRemovesAndTellsTheListeners) {
    platform::cookie_store store(file);
    std::vector<std::pair<std::string, bool>> changes;
    // The listener receives each stored or removed cookie with a removal flag. The vector records
    // them in the order they come, as name=value text.
    store.add_listener([&](const platform::cookie& c, bool removed) {
        changes.emplace_back(c.name + "=" + c.value, removed);
    });

    EXPECT_TRUE(store.add(make("a", "1")));
    // A cookie equal to the stored one still returns true, but, as the expected changes show, no
    // listener hears of it.
    EXPECT_TRUE(store.add(make("a", "1")));  // the same again changes nothing
    EXPECT_TRUE(store.add(make("a", "2")));
    EXPECT_TRUE(store.add(make("b", "3", in_a_day())));
    ASSERT_EQ(store.list().size(), 2u);
    // A second add with the same domain and name replaces the value instead of adding an entry, so
    // two entries remain and "a" holds 2.
    EXPECT_EQ(store.list()[0], make("a", "2"));
    // An expiry of 1, one second after the epoch, is long past. So this add deletes the stored
    // "a", and listeners are told of the cookie that was stored, a=2 with removed=true, not of the
    // cookie passed in.
    EXPECT_TRUE(store.add(make("a", "gone", 1)));  // an expiry in the past removes it
    ASSERT_EQ(store.list().size(), 1u);
    EXPECT_EQ(store.list()[0].name, "b");

    using change = std::pair<std::string, bool>;
    // There are four events: the first add, the value change, b's add and a's removal. The
    // repeated add of a=1 produced none.
    EXPECT_EQ(changes,
              (std::vector<change>{{"a=1", false}, {"a=2", false}, {"b=3", false}, {"a=2", true}}));

    // Each of these is refused: an empty name, a space in the name, a semicolon in the value, a CR
    // LF that would start a new header line, and '=' in the name.
    for (const auto& bad : {make("", "v"), make("a b", "v"), make("a", "v;w"),
                            make("a", "line\r\nX: y"), make("a=b", "v")}) {
        EXPECT_FALSE(store.add(bad)) << bad.name;
    }
    // A domain that is empty, a lone dot, starts with a dot or has an empty label between dots is
    // refused by add.
    for (const std::string domain : {"", ".", ".example.com", "a..example.com"}) {
        auto wrong_domain = make("n", "v");
        wrong_domain.domain = domain;
        EXPECT_FALSE(store.add(wrong_domain)) << domain;
    }
}

TEST_F(CookieStore, KeepsOnlyCookiesWithAnExpiryAcrossARestartInAPrivateFile) {
    {
        platform::cookie_store store(file);
        // With an expiry of 0 this one is a session cookie, held in memory only.
        store.add(make("session", "s"));
        store.add(make("lasting", "secret-value", in_a_day()));
        auto http_only = make("hidden", "h", in_a_day());
        http_only.http_only = true;
        http_only.include_subdomains = true;
        http_only.path = "/f";
        store.add(http_only);
    }
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits, which must be exactly owner read and
    // write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
        << "no temporary file is left beside it";
    // The file's lines are tab separated, so a written session cookie would show its value s
    // between a tab and a newline; finding no such text shows it was left out.
    EXPECT_EQ(velkora_test::read_whole_file(file).find("\ts\n"), std::string::npos);

    // What a run killed during a save left beside the file goes when the store opens it again.
    std::filesystem::path leftover = file;
    leftover += ".new-" + std::to_string(velkora_test::ended_process_id()) + "-0";
    velkora_test::write_whole_file(leftover, "lasting secret-value");
    // Opening the store on the file removes that leftover and reads back only the two cookies that
    // had an expiry.
    platform::cookie_store restarted(file);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    const auto cookies = restarted.list();
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name, "hidden");
    // The http-only flag, the subdomain flag and the path all survive the round trip through the
    // file.
    EXPECT_TRUE(cookies[0].http_only);
    EXPECT_TRUE(cookies[0].include_subdomains);
    EXPECT_EQ(cookies[0].path, "/f");
    EXPECT_EQ(cookies[1].name, "lasting");
    EXPECT_EQ(cookies[1].value, "secret-value");
}

TEST_F(CookieStore, ClosesAWidenedFileAndFolderToOthersWhenItOpensThem) {
    {
        platform::cookie_store store(file);
        store.add(make("lasting", "secret-value", in_a_day()));
    }
    // The file and folder are opened wider after the store closed; opening the store again narrows
    // them back to 0600 and 0700 and still reads the cookie.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms(0755));

    platform::cookie_store reopened(file);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(reopened.list().size(), 1u);
}

TEST_F(CookieStore, TakesResponseCookieDataWithItsAttributes) {
    // An empty path is given here, and only what list returns is checked.
    platform::cookie_store store("");
    const auto soon = std::time(nullptr) + 3600;
    char date[64];
    // This builds the expires attribute in HTTP date form, one hour ahead in UTC. The parsed
    // expiry must equal soon to the second.
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&soon));

    EXPECT_TRUE(store.add_from_response("http://www.forum.example", "plain", "1"));
    // The address's host lies under .forum.example, so this domain is accepted. The stored domain
    // drops the leading dot and gets include_subdomains, and the expiry comes from the date.
    EXPECT_TRUE(store.add_from_response(
        "http://www.forum.example", "wide",
        "2; path=/f; domain=.forum.example; HttpOnly; expires=" + std::string(date)));
    // Max-age=60 gives an expiry of now plus 60 seconds; the check below allows 5 seconds of
    // slack.
    EXPECT_TRUE(store.add_from_response("http://www.forum.example", "aged", "3; max-age=60"));
    // A domain the host does not lie under is refused. The next two checks show that a secure
    // cookie from a plain http address, and an empty name, are refused as well.
    EXPECT_FALSE(
        store.add_from_response("http://www.forum.example", "foreign", "4; domain=other.example"));
    EXPECT_FALSE(store.add_from_response("http://www.forum.example", "secure", "5; secure"));
    EXPECT_FALSE(store.add_from_response("http://www.forum.example", "", "6"));

    std::map<std::string, platform::cookie> cookies;
    for (auto& c : store.list()) {
        cookies.emplace(c.name, c);
    }
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_NEAR(static_cast<double>(cookies["aged"].expires),
                static_cast<double>(std::time(nullptr) + 60), 5);
    platform::cookie plain;
    plain.domain = "www.forum.example";
    plain.name = "plain";
    plain.value = "1";
    EXPECT_EQ(cookies["plain"], plain);
    platform::cookie wide;
    wide.domain = "forum.example";
    wide.include_subdomains = true;
    wide.path = "/f";
    wide.http_only = true;
    wide.expires = static_cast<std::int64_t>(soon);
    wide.name = "wide";
    wide.value = "2";
    EXPECT_EQ(cookies["wide"], wide);

    // Max-age=0 removes the stored "aged" cookie, yet the call returns true; plain and wide
    // remain.
    EXPECT_TRUE(store.add_from_response("http://www.forum.example", "aged", "x; max-age=0"));
    EXPECT_EQ(store.list().size(), 2u);
}

// The host of a response's address is read as libcurl reads it, so that a cookie is filed where
// libcurl's requests look for it; an address without a host that can be read files nothing.
TEST_F(CookieStore, FilesAResponseCookieUnderItsAddresssHostAsLibcurlReadsIt) {
    // The host is lowercased. The port, path, query and fragment are dropped. The text before @ is
    // user information, so the second address's host is localhost. IPv6 brackets are stripped. An
    // address with no host, or with an unclosed bracket, yields an empty host.
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP://Sub.Example.COM:8080/a?b#c", "sub.example.com"},
        {"http://127.0.0.1:x@localhost:8080/final", "localhost"},
        {"http://[::1]:8080/", "::1"},
        {"http://[::1]/", "::1"},
        {"http://", nullptr},
        {"http://[::1/", nullptr},
    };
    for (const auto& [url, host] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(platform::cookie_host(url), host ? host : "");
        {
            // A max-age makes the cookie lasting, so it reaches the file; a second store opened on
            // the same file then shows what was kept.
            platform::cookie_store store(file);
            EXPECT_EQ(store.add_from_response(url, "lasting", "1; max-age=600"), host != nullptr);
        }
        // As kept in the file.
        const auto kept = platform::cookie_store(file).list();
        ASSERT_EQ(kept.size(), host ? 1u : 0u);
        if (host) {
            EXPECT_EQ(kept[0].domain, host);
        }
        // The folder is cleared after each case, so the next case's store starts from no file and
        // the kept count begins at zero.
        std::filesystem::remove_all(file.parent_path());
    }
}

TEST_F(CookieStore, ALifetimePastTheEndOfTimeLastsForEver) {
    platform::cookie_store store("");
    // 9223372036854775807 is INT64_MAX seconds, so adding it to now would overflow; the expected
    // expiry is INT64_MAX itself.
    EXPECT_TRUE(store.add_from_response("http://www.forum.example", "endless",
                                        "7; max-age=9223372036854775807"));
    ASSERT_EQ(store.list().size(), 1u);
    EXPECT_EQ(store.list()[0].expires, INT64_MAX);
}

// Without a fixture, requests use the shared store, whose file the test expects at
// velkora/cookies.txt under the private data home.
TEST(SharedCookieStore, TakesResponseCookiesSendsThemBackAndKeepsLastingOnesInTheDataDirectory) {
    http_test_server server;
    server.set_response("/set", response::text(200, "set")
                                    .with_header("Set-Cookie: sid=abc; Path=/")
                                    .with_header("Set-Cookie: keep=def; Path=/; Max-Age=3600"));
    server.set_response("/use", response::text(200, "use"));

    // Each fetch sends a GET with no extra headers or body to the test server and reads the body
    // to its end. use_cookies chooses whether the shared store is read and written.
    auto fetch = [&](std::string target, bool use_cookies) {
        platform::http_request_options options;
        options.host = "127.0.0.1";
        options.port = server.port();
        options.target = std::move(target);
        options.use_cookie_store = use_cookies;
        auto request = platform::http_request::open(options);
        request->send("", "");
        char buffer[64];
        while (request->read(buffer, sizeof buffer)) {
        }
    };
    fetch("/use", true);
    EXPECT_FALSE(server.last_request().has_header("Cookie"));
    fetch("/set", false);  // a request without the store keeps nothing
    fetch("/use", true);
    EXPECT_FALSE(server.last_request().has_header("Cookie"));

    fetch("/set", true);
    fetch("/use", true);
    // Both cookies come back in one Cookie header, separated by "; ".
    EXPECT_EQ(server.last_request().header("Cookie"), "keep=def; sid=abc");
    // A request that does not use the store sends no Cookie header, even while the store holds
    // cookies.
    fetch("/use", false);
    EXPECT_FALSE(server.last_request().has_header("Cookie"));

    const auto file = data_home / "velkora" / "cookies.txt";
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = velkora_test::read_whole_file(file);
    EXPECT_NE(text.find("\tkeep\tdef"), std::string::npos);
    // Only the Max-Age cookie is written; sid, a session cookie, appears nowhere in the file.
    EXPECT_EQ(text.find("sid"), std::string::npos);
}

}  // namespace
