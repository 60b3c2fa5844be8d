#pragma once
// The forum side of one watcher pass: the bar page, the search for the thread whose next reply
// lands on the wanted floor, and the cut of its id. Texts are GBK.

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
// "" when there is none.
std::string find_thread_id(std::string_view bar_page, double floor);

struct bar_search {
    std::string bar_page_text;  // the page as fetched ("" when the fetch failed)
    std::string thread_id;      // "" when no thread has the wanted reply count
};

// Fetches the bar page of `bar_name` and finds the thread for `floor` in it.
bar_search search_bar(std::string_view forum_host, std::string_view bar_name, double floor);

// Opens the thread `thread_id` into `client` and posts `content` there (with an empty vcode); the
// outcome goes to the client's status log.
void reply_in_thread(forum_thread_client& client, std::string_view thread_id,
                     const std::string& content);

}  // namespace forum
