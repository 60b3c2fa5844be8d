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

// The account centre over plain HTTP: "http://" + `account_host` + "/center". The HTTP layer
// follows the service's redirect to https by itself.
std::string account_centre_address(std::string_view account_host);

// Reads a fetched account centre page (percent-escaped UTF-8): signed in when the decoded page
// holds "退出"; the name stands between from=pp"> and the next blank.
login_state read_login_state(std::string_view centre_page);

// The account name that an account centre page shows, whether or not it offers a log-out.
std::string read_account_name(std::string_view centre_page);

// Fetches the account centre with the simple client and reads it; an unreachable page reads as
// not signed in.
login_state check_login_state(std::string_view account_host);

}  // namespace forum
