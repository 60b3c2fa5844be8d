/*
 * Builds and reads the signature-list request and keeps signature_state in step with the signature
 * box. load_signature_list clears random use, fetches and parses the list, stores the ids and
 * returns the names for the box. The random-use answer then takes its count from the ids just
 * stored. select_signature and stop_signature_use change the one chosen id.
 */
#include "forum/signatures.h"

#include <cstddef>
#include <utility>

#include "platform/hooks.h"
#include "web/extract_all_between.h"
#include "web/http_fetch_text.h"
#include "web/json_unescape.h"

namespace forum {
namespace {

constexpr std::string_view random_question =  // "是否随机使用签名？"
    "\xCA\xC7\xB7\xF1\xCB\xE6\xBB\xFA\xCA\xB9\xD3\xC3\xC7\xA9\xC3\xFB\xA3\xBF";
constexpr std::string_view question_caption = "\xCC\xE1\xD0\xD1";  // "提醒"

}  // namespace

std::string sign_list_address(std::string_view forum_host, std::string_view t) {
    return forum_address(forum_host, "/f/user/sign_list?t=" + std::string(t));
}

signature_list read_signature_list(std::string_view answer) {
    signature_list list;
    // Ids and names come from two separate scans, so they pair up by position only when every
    // entry has both.
    web::extract_all_between(answer, "{\"id\":", ",", list.ids);
    web::extract_all_between(answer, "name\":\"", "\"", list.names);
    for (std::string& name : list.names) {
        name = web::json_unescape(name);
    }
    return list;
}

signature_box load_signature_list(signature_state& state, std::string_view forum_host,
                                  std::string_view t) {
    // Cleared before the fetch, so that no count from an earlier list stays with the new ids.
    state.random_signature_count = 0;
    signature_list list =
        read_signature_list(web::http_fetch_text(sign_list_address(forum_host, t)));
    state.signature_ids = std::move(list.ids);
    return {true, std::move(list.names)};
}

void ask_random_signature_use(signature_state& state) {
    const int answer = platform::show_message_box(
        0, std::string(random_question), std::string(question_caption), platform::box::yes_no);
    set_random_signature_use(state, answer == platform::box::id_yes);
}

void set_random_signature_use(signature_state& state, bool yes) {
    // The count is the number of ids loaded right now: 3 ids give 3, while No or an empty list
    // gives 0.
    state.random_signature_count = yes ? static_cast<std::int32_t>(state.signature_ids.size()) : 0;
}

void select_signature(signature_state& state, int position) {
    // Positions outside the ids, -1 included, change nothing.
    if (position >= 0 && static_cast<std::size_t>(position) < state.signature_ids.size()) {
        state.signature_id = state.signature_ids[static_cast<std::size_t>(position)];
    }
}

signature_box stop_signature_use(signature_state& state) {
    state.signature_id.clear();
    state.random_signature_count = 0;
    return {false, {}};
}

}  // namespace forum
