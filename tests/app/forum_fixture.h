#pragma once
// The main window shown over a fresh module state whose forum host setting points at a local
// forum service, with the program's event pump and message-box service installed as at start.

// Before any Qt header: Qt's macro `until_stopped` would hide a name of the service's header.
#include "tests/support/fake_forum.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <string>
#include <vector>

#include "app/content_list.h"
#include "app/message_boxes.h"
#include "app/platform_hooks.h"
#include "app_fixture.h"
#include "platform/profile_file.h"
#include "web/code_pages.h"

namespace velkora_test {

class forum_fixture : public app_fixture {
  protected:
    void SetUp() override {
        app_fixture::SetUp();
        app::install_platform_hooks();
        app::message_boxes::takeRequests();
        forum.set_bar("编程", "52");
        forum.set_token("tok3n");
    }
    void TearDown() override {
        app_fixture::TearDown();
        app::remove_platform_hooks();
    }

    // The window over the setting forum_host = `host` (the local service when empty), a forum
    // client whose thread page may take `thread_page_time_limit` seconds, bar 编程, floor 10 and
    // the one reply 中.
    app::main_window& open_window(std::string host = {}, int thread_page_time_limit = 60) {
        window.reset();  // one main window at a time, as in the program
        EXPECT_TRUE(platform::write_profile_string(settings_file(), "site", "forum_host",
                                                   host.empty() ? forum.host() : host));
        app::init_globals(
            state, {app::read_site_settings(settings_file()).forum_host, thread_page_time_limit});
        auto& window = make_window();
        window.show();
        auto& units = window.units();
        units.编辑框_要抢的贴吧->setText(QStringLiteral("编程"));
        units.编辑框_楼层->setText(QStringLiteral("10"));
        app::set_content_items(*units.列表框_内容框, {web::utf8_text_to_gbk("中")});
        return window;
    }

    QString log_text() const { return window->units().超级编辑框_信息输出->toPlainText(); }

    // The colour of the last character of the first occurrence of `text` in the status log.
    QColor log_colour_of(const QString& text) const {
        const QTextCursor found = window->units().超级编辑框_信息输出->document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        return found.charFormat().foreground().color();
    }

    // The paths and queries the service was asked for, in order.
    std::vector<std::string> requested_targets() const { return forum.requested_targets(); }

    fake_forum forum;
};

}  // namespace velkora_test
