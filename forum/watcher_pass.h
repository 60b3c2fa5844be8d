#pragma once
// One watcher pass, as the window's timer and manual button run it: the bar page, the search for
// the thread whose next reply lands on the wanted floor, the cut of its id, and the reply there.
// Texts are GBK.

#include <functional>
#include <string>
#include <string_view>

namespace forum {

class forum_thread_client;

// "http://" + `forum_host` + "/f?kw=" + every GBK byte of `bar_name` percent-encoded.
std::string bar_page_address(std::string_view forum_host, std::string_view bar_name);

// "http://" + `forum_host` + "/p/" + `thread_id`.
std::string thread_page_address(std::string_view forum_host, std::string_view thread_id);

// A double quote, `floor` - 2 written as "%.13g" would write it, and "个回复": the text the bar
// page writes before the link of a thread with that many replies.
std::string reply_count_marker(double floor);

// The id of the first thread of `bar_page` whose reply count is `floor` - 2: the text between
// "/p/" and the next double quote in the piece from the reply-count marker to the next "target".
// "" when there is none, and also when that text is not one or more ASCII digits: the page is
// written by other users, so its text must not choose what the program requests.
std::string find_thread_id(std::string_view bar_page, double floor);

// What a pass reads from the program while it runs.
struct pass_reads {
    std::function<double()> floor;            // read once the bar page has come
    std::function<std::string()> reply_text;  // picked once a thread has been found
};

// One watcher pass: fetches the bar page of `bar_name` into `bar_page_text`, finds the thread for
// the floor and, when there is one, opens it in `client` and posts the reply text there (with an
// empty vcode; the outcome goes to the client's status log). Returns the thread id; "" when no
// thread was found, and then nothing more was requested.
std::string run_watcher_pass(forum_thread_client& client, std::string_view bar_name,
                             std::string& bar_page_text, const pass_reads& reads);

}  // namespace forum
