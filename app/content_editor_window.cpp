#include "app/content_editor_window.h"

#include <QEvent>
#include <QGroupBox>

#include <utility>

#include "app/digit_keys_filter.h"
#include "ui_content_editor_window.h"

namespace app {

content_editor_window::content_editor_window(module_state& state, std::string_view image_host,
                                             QWidget* main_window)
    : QDialog(main_window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::content_editor_window>()) {
    ui_->setupUi(this);
    setFixedSize(size());
    ui_->分组框1->lower();  // 按钮2 lies in its frame but on the window
    digit_keys_filter::install_on(ui_->编辑框_宽度);
    digit_keys_filter::install_on(ui_->编辑框_高度);
    ui_->编辑框_图片地址->installEventFilter(this);

    editor_ = std::make_unique<content_editor>(
        content_editor::units{ui_->编辑框_添加的内容, ui_->编辑框_图片地址, ui_->编辑框_宽度,
                              ui_->编辑框_高度},
        state, picture_example_text(image_host), [this] { accept(); });
    connect(ui_->按钮4, &QPushButton::clicked, this, [this] { editor_->reset_picture_example(); });
    connect(ui_->按钮3, &QPushButton::clicked, this, [this] { editor_->insert_picture_tag(); });
    connect(ui_->按钮2, &QPushButton::clicked, this, [this] { editor_->clear_editor_content(); });
    connect(ui_->按钮1, &QPushButton::clicked, this, [this] { editor_->commit_editor_content(); });

    // The first polish applies the application's style sheet and replaces a text colour set
    // before it: polished now, the window keeps the example's grey from its first showing.
    ensurePolished();
    editor_->on_editor_created(main_window);
    // Once shown, typing goes to the content box; the picture address keeps its example.
    ui_->编辑框_添加的内容->setFocus();
}

content_editor_window::~content_editor_window() = default;

bool content_editor_window::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->编辑框_图片地址) {
        if (event->type() == QEvent::FocusIn) {
            editor_->on_picture_address_focus();
        } else if (event->type() == QEvent::FocusOut) {
            editor_->on_picture_address_blur();
        }
    }
    return QDialog::eventFilter(watched, event);
}

content_editor_window* content_editor_window::open_over(module_state& state,
                                                        std::string_view image_host,
                                                        QWidget* main_window,
                                                        std::function<void()> closed) {
    auto* window = new content_editor_window(state, image_host, main_window);
    connect(window, &QDialog::finished, window, [window, closed = std::move(closed)] {
        window->deleteLater();
        closed();
    });
    window->open();
    return window;
}

}  // namespace app
