#pragma once
// A local stand-in for the forum service, on top of http_test_server: the bar page, the thread
// pages, the token, the reply endpoint, the signature list, the account centre and the login
// pages, with the markers the program reads. Pages of the forum host are GBK, the account pages
// UTF-8. Every text a test configures is UTF-8; the service converts it where the page is GBK.
// The sign-in lives in a cookie. Each endpoint can be made slow, wrong or silent.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/http_test_server.h"

namespace velkora_test {

// One thread of the bar. Empty page fields take defaults: kw the bar name, floor_num the reply
// count plus one, fid the bar's fid, tid the id, rich_text "1".
struct forum_thread {
    std::string id = {};           // the /p/<id> link
    std::string reply_count = {};  // the text written before "个回复", e.g. "8"
    std::string title = {};        // UTF-8
    std::string kw = {};           // UTF-8
    std::string floor_num = {};
    std::string fid = {};
    std::string rich_text = {};
    std::string tid = {};
};

struct forum_signature {
    std::string id;    // written as it stands: {"id":<id>,
    std::string name;  // UTF-8; written with \u escapes for everything outside ASCII
};

enum class forum_endpoint {
    bar_page,     // GET /f?kw=
    thread_page,  // GET /p/<id>
    token,        // GET /dc/common/tbs
    reply,        // POST /f/commit/post/add
    sign_list,    // GET /f/user/sign_list?t=
    centre,       // GET /center
    login,        // the login start and form addresses and the submitted form
};

// How one endpoint answers: after `delay`, a page without any of the markers when `wrong`, or
// nothing at all until the service stops when `silent`.
struct forum_behaviour {
    std::chrono::milliseconds delay{0};
    bool wrong = false;
    bool silent = false;
};

class fake_forum {
  public:
    // Serves on an ephemeral port of 127.0.0.1, or on `port` for use by hand.
    fake_forum();
    explicit fake_forum(listen_port port);
    ~fake_forum();
    fake_forum(const fake_forum&) = delete;
    fake_forum& operator=(const fake_forum&) = delete;

    // "127.0.0.1:<port>": the value for both the forum host and the account host settings.
    std::string host() const;
    std::uint16_t port() const;
    // Every request the service has seen, and its connection count.
    http_test_server& server();

    // ---- the forum ----
    // The bar the bar page answers for (threads are listed only when kw names it; "" answers for
    // every kw), and its fid.
    void set_bar(std::string name, std::string fid = "1001");
    // The thread list in page order; the thread pages answer for these ids.
    void set_threads(std::vector<forum_thread> threads);
    void add_thread(forum_thread thread);
    // Filler without markers after the thread list, so that the bar page is at least this long.
    void set_bar_page_size(std::size_t bytes);
    void set_token(std::string tbs);
    // 0: the reply succeeds ({"no":0,...}); otherwise the answer's error number.
    void set_reply_error(int no);
    // An answer of the reply endpoint sent as it stands instead (e.g. without a comma after no).
    void set_reply_answer(std::optional<std::string> raw);
    // When on, a successful reply adds one to its thread's reply count, as the forum would.
    void set_count_replies(bool on);
    void set_signatures(std::vector<forum_signature> signatures);
    // When on, the signature list and the reply endpoint refuse requests without the sign-in
    // cookie (no signatures; {"no":4,...}).
    void set_require_sign_in(bool on);

    // ---- how endpoints answer ----
    void set_behaviour(forum_endpoint endpoint, forum_behaviour behaviour);
    // The same delay before every answer of every endpoint.
    void set_delay_for_all(std::chrono::milliseconds delay);

    // ---- the account ----
    // The name the account centre shows for a sign-in made by sign_in() (no blank in it).
    void set_account_name(std::string name);
    std::string sign_in_cookie_name() const;
    // Registers a sign-in as the login form would and returns the cookie's value; a test puts
    // sign_in_cookie_name() = value into the program's cookie store.
    std::string sign_in(std::string account_name = "");
    // The address the login window opens (the login start address), over plain HTTP.
    std::string login_start_url() const;
    // The login form's address, where the start address redirects to.
    std::string login_form_url() const;

    // ---- what the program sent ----
    std::vector<recorded_request> replies() const;       // posts to the reply endpoint, in order
    std::vector<std::string> requested_targets() const;  // every request's target, in order
    // The value of `key` in a form body, still percent-encoded; nullopt when the key is absent.
    static std::optional<std::string> form_value(std::string_view form, std::string_view key);

    // A small bar with decoys (threads of 18 and 28 replies listed before those of 8) for trying
    // the program by hand.
    void load_sample();

  private:
    struct state;
    std::shared_ptr<state> state_;
    std::unique_ptr<http_test_server> server_;
};

}  // namespace velkora_test
