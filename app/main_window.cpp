/*
 * Builds the main window from its form and makes the content list, tray, settings, watcher and
 * signature handlers, which share the module state and the status log; bind_events then connects
 * the units to them. on_main_window_created runs the start-up sequence, which may open the login
 * window through the cookie bridge's profile. Closing stops the watcher's timer and all requests
 * before the settings are saved. The destructor detaches the log and script unit from the module
 * state.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <utility>

#include "app/browser_cookie_bridge.h"
#include "app/content_editor_window.h"
#include "app/digit_keys_filter.h"
#include "app/gbk_text.h"
#include "app/login_window.h"
#include "app/module_state.h"
#include "app/script_component.h"
#include "app/shell.h"
#include "app/startup_sequence.h"
#include "forum/watcher_pass.h"
#include "platform/http_request.h"
#include "ui_main_window.h"

namespace app {

// caption_ reads site_.account_host, which is ready here because site_ is declared, and so
// initialized, before caption_.
main_window::main_window(module_state& state, site_settings site,
                         std::filesystem::path settings_directory, browser_cookie_bridge* browser)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      state_(state),
      site_(std::move(site)),
      settings_directory_(std::move(settings_directory)),
      browser_(browser),
      ui_(std::make_unique<Ui::main_window>()),
      caption_(*this, site_.account_host) {
    ui_->setupUi(this);
    setWindowIcon(program_icon());
    // Units that lie in a group box's frame but on the window stay clickable above it.
    for (QGroupBox* group :
         ui_->centralwidget->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only group boxes directly under the central widget are lowered; nested ones keep their
        // stacking order.
        group->lower();
    }
    // The href is never read: the handler bound to linkActivated opens site_.home_page whatever
    // the link holds. The caption is HTML-escaped so that its characters show literally.
    ui_->超级链接框1->setText(QStringLiteral("<a href=\"home\">%1</a>")
                                  .arg(from_gbk(site_.site_caption).toHtmlEscaped()));
    // Only the thread-ID box gets the digit filter; the filter is parented to the box and is
    // deleted with it.
    digit_keys_filter::install_on(ui_->编辑框_帖子ID);
    clock_.setObjectName(QStringLiteral("时钟1"));
    clock_.setTimerType(Qt::PreciseTimer);  // the first tick comes a whole interval later
    script_unit_ = new script_component(this);

    log_ = std::make_unique<status_log>(ui_->超级编辑框_信息输出);
    // The log callback forwards to log_, so the module state must be detached before log_ is
    // freed; the destructor does this.
    attach_window_services(
        state_,
        [this](std::uint32_t colour, std::string_view text, bool time_stamp, int size) {
            log_->log_message(colour, text, time_stamp, size);
        },
        script_unit_);
    contents_ = std::make_unique<content_list>(
        ui_->列表框_内容框, ui_->内容编辑, state_, [this](std::function<void()> closed) {
            content_editor_window::open_over(state_, site_.image_host, this, std::move(closed));
        });
    tray_ = std::make_unique<tray_handlers>(this);
    settings_ = std::make_unique<settings_handlers>(
        settings_handlers::units{ui_->编辑框_要抢的贴吧, ui_->编辑框_间隔时间, ui_->编辑框_楼层,
                                 ui_->列表框_内容框, ui_->单选框_顺序发布内容,
                                 ui_->单选框_随机发布内容},
        settings_directory_);
    // The watcher drives clock_ and takes its reply texts from contents_ and its messages to log_,
    // so both must already exist.
    watcher_ = std::make_unique<watcher>(
        watcher::units{ui_->编辑框_要抢的贴吧, ui_->编辑框_楼层, ui_->编辑框_间隔时间,
                       ui_->自动发帖, ui_->选择框1, ui_->单选框_随机发布内容, ui_->标签1, &clock_},
        state_, *log_, *contents_);
    signatures_ =
        std::make_unique<signature_handlers>(ui_->选择框_是否使用签名, ui_->组合框_贴吧签名, state_,
                                             site_.forum_host, site_.sign_list_key);
    // Connections come last, once every handler they call exists.
    bind_events();

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    move(screen.center() - rect().center());
}

main_window::~main_window() {
    // This runs before the members are destroyed, so the module state stops calling into log_
    // before it is freed.
    attach_window_services(state_, {}, nullptr);  // the log and the script unit go with the window
}

void main_window::bind_events() {
    connect(ui_->自动发帖, &QPushButton::clicked, this, [this] { watcher_->toggle_auto_post(); });
    connect(&clock_, &QTimer::timeout, this, [this] { watcher_->watcher_tick(); });
    connect(ui_->手动发布, &QPushButton::clicked, this, [this] { watcher_->manual_grab(); });
    connect(ui_->选择框_是否使用签名, &QCheckBox::clicked, this,
            [this] { signatures_->toggle_signature_use(); });
    connect(ui_->组合框_贴吧签名, &QComboBox::activated, this,
            [this] { signatures_->select_signature(); });
    connect(ui_->按钮_打开帖子, &QPushButton::clicked, this, [this] { open_thread_in_browser(); });
    connect(ui_->超级链接框1, &QLabel::linkActivated, this,
            [this] { open_in_browser(site_.home_page); });
    // Every change to the status log's text refreshes the thread-ID box from
    // state_.last_thread_number.
    connect(ui_->超级编辑框_信息输出, &QTextEdit::textChanged, this,
            [this] { show_last_thread_number(); });
    connect(ui_->登录另外ID, &QAction::triggered, this, [this] { sign_in_another_account(); });
    connect(ui_->查看错误代码, &QAction::triggered, this, [this] { open_error_code_page(); });
    connect(ui_->最小化到托盘, &QAction::triggered, this, [this] { tray_->minimize_to_tray(); });
    connect(ui_->添加内容, &QAction::triggered, this, [this] { contents_->add_content_item(); });
    connect(ui_->编辑此项, &QAction::triggered, this, [this] { contents_->edit_content_item(); });
    connect(ui_->删除此项, &QAction::triggered, this, [this] { contents_->cut_content_item(); });
    connect(ui_->清除全部, &QAction::triggered, this, [this] { contents_->clear_content_list(); });
    connect(&tray_->icon(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // operation_of gives 0 for an activation that should not restore the window, and
                // only a non-zero operation is passed on.
                if (const int operation = tray_handlers::operation_of(reason)) {
                    tray_->restore_from_tray(operation);
                }
            });
    // The filter sits on the viewport, which receives the list's mouse events, and not on the list
    // itself.
    ui_->列表框_内容框->viewport()->installEventFilter(this);
}

void main_window::on_main_window_created(startup_options options) {
    // The window may be shown, and closed, before the sequence reaches the settings load.
    settings_->expect_load();
    // The login window and the settings load reach the sequence as callbacks, and
    // main_window_closed lets it see a close that happens while it runs.
    run_startup_sequence({
        .main_window = *this,
        .log = *log_,
        .site = site_,
        .settings_directory = settings_directory_,
        .open_login_window =
            [this] {
                if (browser_) {
                    open_login_window(state_.login_browser_address, site_, browser_->profile(),
                                      *this);
                }
            },
        .load_settings = [this, &options] { settings_->load_settings(options.settings_applied); },
        .main_window_closed = [this] { return closed_; },
        .check_login = options.check_login,
    });
}

void main_window::sign_in_another_account() {
    if (browser_) {
        login_another_account(state_.login_browser_address, site_, browser_->profile(), *this,
                              [this] { caption_.refresh(); });
    }
}

void main_window::open_thread_in_browser() {
    // The thread ID is taken from the box as it stands and turned into GBK before the address is
    // built.
    open_in_browser(
        forum::thread_page_address(site_.forum_host, to_gbk(ui_->编辑框_帖子ID->text())));
}

void main_window::open_error_code_page() {
    open_in_browser(site_.error_code_page);
}

void main_window::show_last_thread_number() {
    ui_->编辑框_帖子ID->setText(from_gbk(state_.last_thread_number));
}

void main_window::keyPressEvent(QKeyEvent* event) {
    // Esc with any modifier held goes to the base handler instead; closing runs closeEvent.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void main_window::closeEvent(QCloseEvent* event) {
    // The program ends: first no pass starts any more and the requests under way give up, so that
    // nothing more goes out while the settings are written; the waits they hold return as soon as
    // this handler has.
    closed_ = true;
    clock_.stop();
    platform::set_requests_stopped(true);
    settings_->save_settings();
    // The tray icon is removed so that none is left once the program ends.
    tray_->remove();
    event->accept();
}

void main_window::changeEvent(QEvent* event) {
    // The base handler runs first, so the new window state is already in place when the tray
    // handler looks at it.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        tray_->hide_to_tray_when_minimized();
    }
}

void main_window::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    tray_->hide_to_tray_when_minimized();
}

bool main_window::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->列表框_内容框->viewport()) {
        // A double click counts as a press, so a right double click is swallowed the same way.
        const bool press = event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonDblClick;
        // The event is cast to QMouseEvent only after its type is checked; other buttons and
        // events fall through to the base filter.
        if ((press || event->type() == QEvent::MouseButtonRelease) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // A press does nothing; only the release opens the menu, at the pointer's global
            // position.
            if (press) {
                contents_->ignore_right_button_down();
            } else {
                contents_->show_content_menu(
                    static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            }
            return true;  // the right button leaves the selection alone
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace app
