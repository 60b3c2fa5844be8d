#include "forum/login_state.h"

#include "web/http_fetch_text.h"
#include "web/marker_search.h"
#include "web/percent_encoding.h"
#include "web/timed_request.h"

namespace forum {
namespace {

constexpr std::string_view log_out_text = "\xCD\xCB\xB3\xF6";  // "退出"
// The simple client's fixed time-outs, for the one client that also speaks https.
constexpr int https_time_limit = 18;

}  // namespace

std::string account_centre_address(std::string_view account_host, std::string_view scheme) {
    return std::string(scheme) + "://" + std::string(account_host) + "/center";
}

login_state read_login_state(std::string_view centre_page) {
    const std::string decoded = web::url_decode_utf8(centre_page);
    login_state state;
    state.logged_in = web::find_text(decoded, log_out_text) != std::string::npos;
    if (state.logged_in) {
        state.account_name = web::text_between(decoded, "from=pp\">", " ");
    }
    return state;
}

login_state check_login_state(std::string_view account_host, std::string_view scheme) {
    std::string address = account_centre_address(account_host, scheme);
    // The simple client serves plain HTTP only.
    const std::string page = scheme == "http" ? web::http_fetch_text(address)
                                              : web::web_access_with_timeout(address, 0, {}, {}, {},
                                                                             {}, https_time_limit);
    return read_login_state(page);
}

}  // namespace forum
