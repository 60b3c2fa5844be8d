#include "app/module_state.h"

#include <utility>

namespace app {

void init_globals(module_state& state, forum::forum_settings settings,
                  forum::program_services services) {
    state.signature_ids.clear();
    state.forum_client = std::make_unique<forum::forum_thread_client>(
        std::move(settings), state, state, state, std::move(services));
    state.window_list.clear();
}

void free_globals(module_state& state) {
    state.login_browser_address.clear();
    state.content_handover.clear();
    state.signature_id.clear();
    state.signature_ids.clear();
    state.last_thread_number.clear();
    state.bar_page_text.clear();
    state.forum_client.reset();
    state.window_list.clear();
    state.manual_thread_id.clear();
}

void free_thread_globals(module_state& state) {
    state.fid.clear();
    state.tid.clear();
    state.vcode_md5.clear();
}

void exit_cleanup(module_state& state) {
    free_globals(state);
    free_thread_globals(state);
}

}  // namespace app
