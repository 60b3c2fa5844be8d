#include "forum/watcher_pass.h"

#include <charconv>

#include "forum/forum_state.h"
#include "forum/forum_thread_client.h"
#include "web/marker_search.h"
#include "web/page_access.h"
#include "web/percent_encoding.h"

namespace forum {
namespace {

constexpr std::string_view replies_word = "\xB8\xF6\xBB\xD8\xB8\xB4";  // "个回复"

}  // namespace

std::string bar_page_address(std::string_view forum_host, std::string_view bar_name) {
    return forum_address(forum_host, "/f?kw=" + web::url_encode_gbk(bar_name));
}

std::string thread_page_address(std::string_view forum_host, std::string_view thread_id) {
    return forum_address(forum_host, "/p/" + std::string(thread_id));
}

std::string reply_count_marker(double floor) {
    // "%.13g" without the locale's decimal point.
    char digits[32];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), floor - 2,
                                       std::chars_format::general, 13);
    return "\"" + std::string(digits, written.ptr) + std::string(replies_word);
}

std::string find_thread_id(std::string_view bar_page, double floor) {
    const std::string piece = web::text_between(bar_page, reply_count_marker(floor), "target");
    return web::text_between(piece, "/p/", "\"");
}

bar_search search_bar(std::string_view forum_host, std::string_view bar_name, double floor) {
    bar_search search;
    search.bar_page_text = web::fetch_page_text(bar_page_address(forum_host, bar_name));
    search.thread_id = find_thread_id(search.bar_page_text, floor);
    return search;
}

void reply_in_thread(forum_thread_client& client, std::string_view thread_id,
                     const std::string& content) {
    client.open_thread_page(thread_page_address(client.settings().forum_host, thread_id));
    client.post_reply(content, {});
}

}  // namespace forum
