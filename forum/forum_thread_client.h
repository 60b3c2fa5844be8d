#pragma once
// The forum thread client: the values of one forum thread, held between opening its page and
// posting a reply to it. Every forum address is "http://" + the forum host + a path, so the one
// host setting points the whole road at a service. Texts are GBK; "" when absent.

#include <string>
#include <string_view>

#include "forum/forum_state.h"

namespace forum {

struct forum_settings {
    std::string forum_host;           // host or host:port of every forum address
    int thread_page_time_limit = 60;  // seconds the thread page may take
};

class forum_thread_client {
  public:
    // Every text field starts empty. `thread`, `signatures` and `replies` are the program's state
    // that opening and posting read and write; they must outlive the client and its copies.
    forum_thread_client(forum_settings settings, thread_globals& thread,
                        signature_state& signatures, reply_globals& replies,
                        program_services services = {});

    // A new instance with a copy of every text field, working on the same program state.
    forum_thread_client forum_client_copy() const { return *this; }

    // Reads the thread page at `thread_address` (time-limited) into the fields, fid and tid, then
    // fetches the token. Nothing is tested: what the page lacks becomes "".
    void open_thread_page(std::string_view thread_address);

    // Builds the reply form from the fields, `content` and `vcode`, posts it, logs the outcome in
    // green or red and sets last_thread_number. With random signatures it draws signature_id
    // first.
    void post_reply(std::string_view content, std::string_view vcode = {});

    // Reads the thread page with the simple client and takes the token from the page itself;
    // sets neither thread_number nor title.
    void open_thread_page_simple(std::string_view thread_address);

    const forum_settings& settings() const { return settings_; }

    std::string kw;
    std::string rich_text;
    std::string floor_num;
    std::string mouse_pwd;
    std::string mouse_pwd_t;
    std::string mouse_pwd_isclick;
    std::string tbs;
    std::string thread_number;
    std::string title;

  private:
    std::string forum_address(std::string_view path) const;
    void read_page_fields(std::string_view page);
    void draw_random_signature();
    void log(std::uint32_t colour, const std::string& text) const;

    forum_settings settings_;
    thread_globals* thread_;
    signature_state* signatures_;
    reply_globals* replies_;
    program_services services_;
};

// The value of the script field `name` of `page`: the text between `name` + ":'" and the next
// apostrophe (ASCII letter case ignored; "" when either is missing).
std::string page_js_field(std::string_view page, std::string_view name);

// The reply form's mouse_pwd for a time stamp: the result of the script unit's procedure "test",
// which is always "" because the unit holds no script.
std::string compute_mouse_pwd(std::string_view time_stamp, const script_unit* script = nullptr);

}  // namespace forum
