#pragma once
// The user's forum signatures: the signature-list request, its ids and names, and the changes of
// the signature state when the list is loaded, a name is chosen or the use is switched off. Each
// change returns what the signature combo box shows afterwards. Texts are GBK.

#include <string>
#include <string_view>
#include <vector>

#include "forum/forum_state.h"

namespace forum {

inline constexpr std::string_view default_sign_list_key = "qm438kt";

// "http://" + `forum_host` + "/f/user/sign_list?t=" + `t`.
std::string sign_list_address(std::string_view forum_host,
                              std::string_view t = default_sign_list_key);

struct signature_list {
    std::vector<std::string> ids;    // as written in the answer, in its order
    std::vector<std::string> names;  // with their JSON escapes decoded, in the answer's order
};

// The ids (between {"id": and a comma) and names (between name":" and a double quote) of a
// signature-list answer; both empty for an answer without them.
signature_list read_signature_list(std::string_view answer);

struct signature_box {
    bool enabled = false;
    std::vector<std::string> names;  // the items, from the top
};

// The box is ticked: random use off, the list fetched anew, signature_ids replaced. A failed
// request gives an empty list. Then ask_random_signature_use.
signature_box load_signature_list(signature_state& state, std::string_view forum_host,
                                  std::string_view t = default_sign_list_key);

// Asks "是否随机使用签名？" (Yes/No, caption "提醒"); Yes turns random use on over every loaded id.
void ask_random_signature_use(signature_state& state);
// The answer to that question.
void set_random_signature_use(signature_state& state, bool yes);

// A name at `position` (0-based; -1 for none) was chosen: its id becomes signature_id. A position
// without an id leaves the choice as it was.
void select_signature(signature_state& state, int position);

// The box is unticked: no signature and no random use; the loaded ids stay.
signature_box stop_signature_use(signature_state& state);

}  // namespace forum
