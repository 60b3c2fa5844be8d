/*
 * Runs one watcher pass: the bar page is fetched, the reply-count marker finds the thread whose
 * next reply lands on the wanted floor, and the shared client opens that thread and posts to it.
 * Addresses are built from the client's forum host. The floor and the reply text are read through
 * pass_reads only at the moment each is needed.
 */
#include "forum/watcher_pass.h"

#include <algorithm>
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
    // A floor of 10 gives 8, written "8"; 12.5 gives "10.5". General format with 13 significant
    // digits drops trailing zeros as "%.13g" does.
    const auto written = std::to_chars(std::begin(digits), std::end(digits), floor - 2,
                                       std::chars_format::general, 13);
    return "\"" + std::string(digits, written.ptr) + std::string(replies_word);
}

std::string find_thread_id(std::string_view bar_page, double floor) {
    const std::string piece = web::text_between(bar_page, reply_count_marker(floor), "target");
    std::string id = web::text_between(piece, "/p/", "\"");
    // An empty id also passes this test; it is returned as "" either way.
    const bool digits_only =
        std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits_only ? id : std::string();
}

std::string run_watcher_pass(forum_thread_client& client, std::string_view bar_name,
                             std::string& bar_page_text, const pass_reads& reads) {
    const std::string host = client.settings().forum_host;
    bar_page_text = web::fetch_page_text(bar_page_address(host, bar_name));
    // Read after the fetch: the user may have changed the floor meanwhile.
    const std::string thread_id = find_thread_id(bar_page_text, reads.floor());
    if (thread_id.empty()) {
        return {};
    }
    const std::string content = reads.reply_text();
    // Opening comes first because it fills the fields and the token that post_reply builds its
    // form from.
    client.open_thread_page(thread_page_address(host, thread_id));
    client.post_reply(content, {});
    return thread_id;
}

}  // namespace forum
