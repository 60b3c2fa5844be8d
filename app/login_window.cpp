#include "app/login_window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/gbk_text.h"
#include "app/message_boxes.h"
#include "forum/login_state.h"
#include "platform/ascii_case.h"
#include "ui_login_window.h"

namespace app {
namespace {

constexpr int login_tick_ms = 100;

// The return address keeps the dots of the host; only its colons and slashes are escaped.
std::string escape_colons_and_slashes(std::string_view address) {
    std::string out;
    for (char c : address) {
        if (c == ':') {
            out += "%3A";
        } else if (c == '/') {
            out += "%2F";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

login_addresses make_login_addresses(std::string_view account_host, std::string_view scheme) {
    const std::string host = platform::ascii_lowered(account_host);
    const std::string origin = platform::ascii_lowered(scheme) + "://" + host;
    login_addresses addresses;
    addresses.return_address = escape_colons_and_slashes(forum::account_centre_address(host));
    addresses.start = origin + "/?login&u=" + addresses.return_address;
    addresses.form = origin + "/v2/?login&fr=old&u=" + addresses.return_address;
    return addresses;
}

login_handlers::login_handlers(std::string& browser_address, std::string form_address,
                               QTimer& timer, actions act)
    : browser_address_(browser_address),
      form_address_(std::move(form_address)),
      timer_(timer),
      actions_(std::move(act)) {}

void login_handlers::on_login_page_loaded(std::string_view current_address) {
    browser_address_ = current_address;
    // Seeing the form again while the timer runs must not delay its next tick.
    if (browser_address_ == form_address_ && !timer_.isActive()) {
        timer_.start(login_tick_ms);
    }
}

void login_handlers::on_login_timer() {
    if (browser_address_ == form_address_) {
        return;
    }
    timer_.stop();
    signed_in_ = true;
    actions_.close_window();
    actions_.show_main_window();
    // The box waits for the user while events go on: the window may be gone when it returns.
    message_boxes::inform(QStringLiteral("登录成功"));
}

login_window::login_window(std::string& login_browser_address, const login_addresses& addresses,
                           QWebEngineProfile& profile, std::function<void()> show_main_window)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::login_window>()) {
    ui_->setupUi(this);
    setFixedSize(size());
    clock_.setObjectName(QStringLiteral("时钟1"));
    handlers_ = std::make_unique<login_handlers>(
        login_browser_address, addresses.form, clock_,
        login_handlers::actions{[this] { close_after_handler(); }, std::move(show_main_window)});

    QWebEngineView* view = ui_->超文本浏览框1;
    view->setPage(new QWebEnginePage(&profile, view));
    connect(view, &QWebEngineView::loadFinished, this, [this] {
        handlers_->on_login_page_loaded(to_gbk(browser().url().toString(QUrl::FullyEncoded)));
    });
    connect(&clock_, &QTimer::timeout, this, [this] { handlers_->on_login_timer(); });
    // Esc closes the window as its close box does, also while the page has the keys: a shortcut
    // of the window comes before the browser.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this] {
        if (!handlers_->signed_in()) {
            emit closed_before_sign_in();
        }
    });

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    move(screen.center() - rect().center());
    view->setUrl(QUrl(from_gbk(addresses.start)));
}

login_window::~login_window() {
    // The browser goes with the window's children, after the handlers: it must not reach them.
    browser().disconnect(this);
}

QWebEngineView& login_window::browser() {
    return *ui_->超文本浏览框1;
}

void login_window::close_after_handler() {
    // A window that deletes itself when closed must outlive the timer handler, which goes on to
    // show its message box: a deletion asked for here waits until the handler has returned, and
    // the one that the close asks for from inside the box is merged into it.
    if (testAttribute(Qt::WA_DeleteOnClose)) {
        deleteLater();
    }
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

namespace {

// A login window that deletes itself once closed; the sign-in shows `main_window`.
login_window* new_login_window(std::string& login_browser_address, const site_settings& site,
                               QWebEngineProfile& profile, QWidget& main_window) {
    auto* window = new login_window(login_browser_address,
                                    make_login_addresses(site.account_host, site.login_scheme),
                                    profile, [main = QPointer<QWidget>(&main_window)] {
                                        if (main) {
                                            main->show();
                                        }
                                    });
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

}  // namespace

login_window* open_login_window(std::string& login_browser_address, const site_settings& site,
                                QWebEngineProfile& profile, QWidget& main_window) {
    QPointer<QWidget> main(&main_window);
    login_window* window = new_login_window(login_browser_address, site, profile, main_window);
    QObject::connect(window, &login_window::closed_before_sign_in, &main_window, [main] {
        main->setWindowTitle(QStringLiteral("Velkora"));
        main->show();
    });
    window->show();
    return window;
}

void login_another_account(std::string& login_browser_address, const site_settings& site,
                           QWebEngineProfile& profile, QWidget& main_window,
                           std::function<void()> refresh_caption) {
    login_window* window = new_login_window(login_browser_address, site, profile, main_window);
    // Once the window has gone, whichever way it went (a sign-in may delete it before its close
    // runs), and outside its destruction.
    QObject::connect(window, &QObject::destroyed, &main_window, std::move(refresh_caption),
                     Qt::QueuedConnection);
    // Modal without a loop of its own, so that a pass under way goes on while it is open.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

}  // namespace app
