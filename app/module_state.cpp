/*
 * Sets up, rebuilds and releases the shared module_state. The forum client is built over the state
 * itself, passed once for each forum base struct. It is rebuilt when the main window's services
 * arrive, and reset at exit together with the texts and lists.
 */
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

void attach_window_services(module_state& state, forum::log_writer log,
                            const forum::script_unit* script) {
    if (!state.forum_client) {
        return;  // released already
    }
    forum::program_services services;
    services.log = std::move(log);
    services.script = script;
    // A new client is built instead of changing the old one. It takes over the old client's
    // settings, and the assignment destroys the old client.
    state.forum_client = std::make_unique<forum::forum_thread_client>(
        state.forum_client->settings(), state, state, state, std::move(services));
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
