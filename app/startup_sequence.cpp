#include "app/startup_sequence.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "app/gbk_text.h"
#include "app/message_boxes.h"
#include "app/skin.h"
#include "app/status_log.h"
#include "forum/login_state.h"
#include "web/code_pages.h"

namespace app {

void pause_with_events(int ms) {
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void fade_in(QWidget& window, const std::function<bool()>& closed) {
    for (int opacity = fade_in_first_opacity; opacity <= fade_in_last_opacity && !closed();
         opacity += fade_in_opacity_step) {
        window.setWindowOpacity(opacity / 255.0);
        window.setVisible(true);
        pause_with_events(fade_in_pause_ms);
    }
}

std::vector<banner_line> banner_lines(const site_settings& site) {
    static const std::string release_note =
        web::utf8_text_to_gbk("修复错误代码9错误，重复回复，去掉验证码\r\n");
    return {
        {site.brand_line + "  " + site.home_page + "\r\n", 0xC0C0C0, 9},
        {site.contact_line + "  \r\n", 0x00FF00, 13},
        {release_note, 0x00FF00, 13},
    };
}

bool run_startup_sequence(const startup_steps& steps) {
    attach_skin(start_skin, steps.settings_directory);
    if (!check_for_update(steps.site, steps.gate_effects)) {
        return false;
    }
    if (!steps.check_login) {
        steps.main_window.show();
    } else if (const forum::login_state login = forum::check_login_state(steps.site.account_host);
               login.logged_in) {
        message_boxes::inform(QStringLiteral("你已经登录"));
        steps.main_window.setWindowTitle(QStringLiteral("登录账号：") +
                                         from_gbk(login.account_name));
        fade_in(steps.main_window, steps.main_window_closed);
    } else {
        message_boxes::inform(QStringLiteral("请先登录"));
        steps.open_login_window();
    }
    if (steps.main_window_closed()) {
        return true;  // closed while it faded in: the program ends without filling it
    }
    steps.load_settings();
    for (const banner_line& line : banner_lines(steps.site)) {
        steps.log.log_message(line.colour, line.text, false, line.size);
    }
    return true;
}

}  // namespace app
