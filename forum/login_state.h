#pragma once
// Whether the user is signed in to the forum service, read from the account centre page: the page
// shows "退出" (log out) and the account name only to a signed-in user. Texts are GBK.

#include <string>
#include <string_view>

namespace forum {

struct login_state {
    bool logged_in = false;
    std::string account_name;  // "" when not signed in or when the page lacks the name
};

// `scheme` + "://" + `account_host` + "/center".
std::string account_centre_address(std::string_view account_host,
                                   std::string_view scheme = "https");

// Reads a fetched account centre page (percent-escaped UTF-8): signed in when the decoded page
// holds "退出"; the name stands between from=pp"> and the next blank.
login_state read_login_state(std::string_view centre_page);

// Fetches the account centre and reads it; an unreachable page reads as not signed in.
login_state check_login_state(std::string_view account_host, std::string_view scheme = "https");

}  // namespace forum
