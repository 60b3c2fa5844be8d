#pragma once
// The main window: its layout, the binding of its events to the handlers, and the window's own
// handlers (the thread and error-code pages, the thread-number box). While it exists, the forum
// client logs into its status log and asks its script unit.

#include <QMainWindow>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/account_caption.h"
#include "app/content_list.h"
#include "app/settings_file.h"
#include "app/settings_handlers.h"
#include "app/signature_handlers.h"
#include "app/status_log.h"
#include "app/tray.h"
#include "app/watcher.h"

namespace Ui {
class main_window;
}

namespace app {

class browser_cookie_bridge;
struct module_state;
class script_component;

// How the start-up sequence runs.
struct startup_options {
    bool check_login = true;  // false: no login-state check; the window shows at once, signed out
    std::function<void()> settings_applied;  // runs once the settings load has filled the units
};

class main_window : public QMainWindow {
    Q_OBJECT
  public:
    // Created hidden and centred on the screen. `settings_directory` as for settings_path.
    // `browser`: the cookie bridge that gives the login windows their browser profile; without
    // one (window tests) no login window opens.
    main_window(module_state& state, site_settings site, std::filesystem::path settings_directory,
                browser_cookie_bridge* browser = nullptr);
    ~main_window() override;

    Ui::main_window& units() { return *ui_; }
    status_log& log() { return *log_; }
    content_list& contents() { return *contents_; }
    tray_handlers& tray() { return *tray_; }
    settings_handlers& settings() { return *settings_; }
    QTimer& clock() { return clock_; }          // 时钟1, the watcher's timer
    watcher& auto_post() { return *watcher_; }  // the handlers of 自动发帖, 时钟1 and 手动发布
    signature_handlers& signatures() { return *signatures_; }

    // The window's creation event: the start-up sequence (startup_sequence.h). Does not return
    // when the version gate refuses.
    void on_main_window_created(startup_options options = {});
    // The menu item 登录另外ID.
    void sign_in_another_account();

    void open_thread_in_browser();
    void open_error_code_page();
    void show_last_thread_number();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void bind_events();

    module_state& state_;
    site_settings site_;
    std::filesystem::path settings_directory_;
    browser_cookie_bridge* browser_;
    std::unique_ptr<Ui::main_window> ui_;
    std::unique_ptr<status_log> log_;
    std::unique_ptr<content_list> contents_;
    std::unique_ptr<tray_handlers> tray_;
    std::unique_ptr<settings_handlers> settings_;
    std::unique_ptr<watcher> watcher_;
    std::unique_ptr<signature_handlers> signatures_;
    account_caption caption_;
    script_component* script_unit_ = nullptr;  // 脚本组件1, a child of the window
    QTimer clock_;
    bool closed_ = false;  // once closed, the program is ending: it never shows again
};

}  // namespace app
