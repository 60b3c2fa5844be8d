#pragma once
// The program-wide state that the window handlers share: created before the main window, released
// by the exit routine. Texts are GBK. Used on the UI thread only.
//
// Of its sixteen variables, seven live in the forum side's structs that it derives from, under
// the same names: fid, tid and vcode_md5; signature_id, random_signature_count and signature_ids;
// last_thread_number.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forum/forum_state.h"
#include "forum/forum_thread_client.h"
#include "web/window_routines.h"

namespace app {

struct module_state : forum::thread_globals, forum::signature_state, forum::reply_globals {
    std::string login_browser_address;
    std::string content_handover;
    bool picture_example_shown = false;
    std::string bar_page_text;
    std::unique_ptr<forum::forum_thread_client> forum_client;
    std::vector<web::window_info> window_list;
    std::int32_t content_order_a = 0;
    std::int32_t content_order_b = 0;
    std::string manual_thread_id;
};

// Creates the parts that need more than a zero value: the two lists, and the forum client over
// `settings` and `services`, working on this state.
void init_globals(module_state& state, forum::forum_settings settings = {},
                  forum::program_services services = {});
// Gives the forum client the main window's status log and script unit (both empty: none), so that
// posting logs there. The client keeps its settings; its fields start empty again.
void attach_window_services(module_state& state, forum::log_writer log,
                            const forum::script_unit* script);
// The exit routine: free_globals, then free_thread_globals. Releasing twice is harmless.
void exit_cleanup(module_state& state);
void free_globals(module_state& state);
void free_thread_globals(module_state& state);

}  // namespace app
