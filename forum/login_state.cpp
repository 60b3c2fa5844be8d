/*
 * Decides whether the user is signed in from the account centre page: check_login_state fetches
 * it, read_login_state looks for the log-out text in the percent-decoded page and, only when it is
 * found, asks read_account_name for the name.
 */
#include "forum/login_state.h"

#include "web/http_fetch_text.h"
#include "web/marker_search.h"
#include "web/percent_encoding.h"

namespace forum {
namespace {

constexpr std::string_view log_out_text = "\xCD\xCB\xB3\xF6";  // "退出"

}  // namespace

std::string account_centre_address(std::string_view account_host) {
    return "http://" + std::string(account_host) + "/center";
}

login_state read_login_state(std::string_view centre_page) {
    login_state state;
    state.logged_in =
        web::find_text(web::url_decode_utf8(centre_page), log_out_text) != std::string::npos;
    if (state.logged_in) {
        state.account_name = read_account_name(centre_page);
    }
    return state;
}

// Decodes the page itself, so read_login_state hands over the raw page and the name is cut from
// the decoded text.
std::string read_account_name(std::string_view centre_page) {
    return web::text_between(web::url_decode_utf8(centre_page), "from=pp\">", " ");
}

login_state check_login_state(std::string_view account_host) {
    return read_login_state(web::http_fetch_text(account_centre_address(account_host)));
}

}  // namespace forum
