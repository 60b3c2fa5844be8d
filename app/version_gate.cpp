#include "app/version_gate.h"

#include "app/application.h"
#include "app/message_boxes.h"
#include "app/shell.h"
#include "web/code_pages.h"
#include "web/http_fetch_text.h"
#include "web/marker_search.h"

namespace app {

bool version_page_allows_start(std::string_view page) {
    static const std::string product_marker = web::utf8_text_to_gbk("Velkora单独版");
    static const std::string newest_marker = web::utf8_text_to_gbk("最新");
    return web::text_between(page, product_marker, newest_marker) == required_version;
}

version_gate_effects default_version_gate_effects() {
    return {
        [] { message_boxes::inform(QStringLiteral("有新版本请更新")); },
        [](std::string_view address) { open_in_browser(address); },
        [](int exit_code) { exit_program(exit_code); },
    };
}

bool check_for_update(const site_settings& site, const version_gate_effects& effects) {
    if (site.version_page.empty()) {
        return true;
    }
    if (version_page_allows_start(web::http_fetch_text(site.version_page))) {
        return true;
    }
    effects.tell_user();
    effects.open_home_page(site.home_page);
    effects.exit_program(0);
    return false;
}

}  // namespace app
