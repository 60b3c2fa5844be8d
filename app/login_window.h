#pragma once
// The login window: the forum service's own login page in a browser unit. The sign-in is over
// when the browser has left the login form: the window then closes, the main window shows and the
// user is told "登录成功". The page's cookies land in the store that every HTTP client uses (see
// browser_cookie_bridge.h). Texts are GBK.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/settings_file.h"

class QWebEngineProfile;
class QWebEngineView;

namespace Ui {
class login_window;
}

namespace app {

// The addresses of a sign-in on the account host, with the scheme and the host in lower case as
// the browser reports an address.
struct login_addresses {
    std::string return_address;  // the account centre over plain HTTP, ":" and "/" escaped
    std::string start;           // scheme://host/?login&u=<return address>: what the window opens
    std::string form;  // scheme://host/v2/?login&fr=old&u=<return address>: the login form
};

login_addresses make_login_addresses(std::string_view account_host,
                                     std::string_view scheme = "https");

// The window's two handlers, apart from the browser: they see only the addresses it reports.
class login_handlers {
  public:
    struct actions {
        std::function<void()> close_window;  // closes the login window once the handler returned
        std::function<void()> show_main_window;
    };

    // `browser_address`: the module state's login_browser_address, which outlives the window.
    // `timer`: the login timer 时钟1.
    login_handlers(std::string& browser_address, std::string form_address, QTimer& timer,
                   actions act);

    // A download of the browser completed; `current_address` is the browser's address.
    void on_login_page_loaded(std::string_view current_address);
    // A tick of the login timer: once the browser has left the form, the sign-in ends.
    void on_login_timer();

    bool signed_in() const { return signed_in_; }

  private:
    std::string& browser_address_;
    std::string form_address_;
    QTimer& timer_;
    actions actions_;
    bool signed_in_ = false;
};

class login_window : public QDialog {
    Q_OBJECT
  public:
    // Builds the window hidden, centred on the screen, with the browser on `profile` (the cookie
    // bridge's) opening the login start address. show() opens it; exec() opens it modal.
    login_window(std::string& login_browser_address, const login_addresses& addresses,
                 QWebEngineProfile& profile, std::function<void()> show_main_window);
    ~login_window() override;

    Ui::login_window& units() { return *ui_; }
    QWebEngineView& browser();
    QTimer& clock() { return clock_; }  // 时钟1
    login_handlers& handlers() { return *handlers_; }

  signals:
    // The window was closed (close button, Esc) before the sign-in ended.
    void closed_before_sign_in();

  private:
    void close_after_handler();

    std::unique_ptr<Ui::login_window> ui_;
    QTimer clock_{this};
    std::unique_ptr<login_handlers> handlers_;
};

// At start, for a signed-out user: opens the login window, not modal; it deletes itself once
// closed. The sign-in shows `main_window`; a window closed before the sign-in shows
// `main_window` signed out, with the caption "Velkora", so the user is never left without one.
login_window* open_login_window(std::string& login_browser_address, const site_settings& site,
                                QWebEngineProfile& profile, QWidget& main_window);

// The menu item 登录另外ID: opens the login window modal and returns at once; once it has gone
// (signed in or closed by hand), `refresh_caption` runs (see account_caption.h).
void login_another_account(std::string& login_browser_address, const site_settings& site,
                           QWebEngineProfile& profile, QWidget& main_window,
                           std::function<void()> refresh_caption);

}  // namespace app
