/*
 * Shows message boxes on the UI thread, mapping style bits to QMessageBox buttons and icons and
 * the pressed button back to answer codes. While answers are queued with setNextAnswer, show_here
 * opens no box: it records the request and returns the oldest queued answer. takeRequests hands
 * back the recorded requests and clears them. One mutex guards both the queue and the record.
 */
#include "app/message_boxes.h"

#include <QMessageBox>
#include <QWidget>

#include <deque>
#include <mutex>
#include <utility>

#include "app/gbk_text.h"
#include "app/on_ui_thread.h"

namespace app {
namespace {

std::mutex answers_mutex;
std::deque<int> answers;
std::vector<message_boxes::request> requests;

QMessageBox::StandardButtons buttons_of(int style) {
    // The low four bits pick the button set; any unlisted value falls back to Ok alone.
    switch (style & 0xF) {
        case box::ok_cancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case box::abort_retry_ignore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case box::yes_no_cancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case box::yes_no:
            return QMessageBox::Yes | QMessageBox::No;
        case box::retry_cancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon icon_of(int style) {
    // Bits 4 to 7 pick the icon; any unlisted value gives no icon.
    switch (style & 0xF0) {
        case box::icon_error:
            return QMessageBox::Critical;
        case box::icon_question:
            return QMessageBox::Question;
        case box::icon_warning:
            return QMessageBox::Warning;
        case box::icon_information:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int code_of(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return box::id_ok;
        case QMessageBox::Cancel:
            return box::id_cancel;
        case QMessageBox::Abort:
            return box::id_abort;
        case QMessageBox::Retry:
            return box::id_retry;
        case QMessageBox::Ignore:
            return box::id_ignore;
        case QMessageBox::Yes:
            return box::id_yes;
        case QMessageBox::No:
            return box::id_no;
        // A button outside these seven maps to 0.
        default:
            return 0;
    }
}

int show_here(const QString& message, const QString& title, int style, QWidget* owner) {
    {
        std::lock_guard lock(answers_mutex);
        // The lock ends before the real box opens, so other threads can queue answers or take
        // requests while exec waits.
        if (!answers.empty()) {
            requests.push_back({message, title, style});
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
    }
    QMessageBox box(icon_of(style), title, message, buttons_of(style), owner);
    // Plain text format makes any markup in a message show literally.
    box.setTextFormat(Qt::PlainText);
    // With an owner, the box blocks only that window; without one, it blocks the whole
    // application.
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    return code_of(box.exec());
}

int show_with_owner(const QString& message, const QString& title, int style, std::uintptr_t owner) {
    return run_on_ui_thread([&] {
        // The owner is a native window id; 0, or an id that matches no widget, leaves the box
        // without an owner.
        QWidget* owner_window = owner ? QWidget::find(static_cast<WId>(owner)) : nullptr;
        return show_here(message, title, style, owner_window);
    });
}

}  // namespace

int message_boxes::show(const QString& message, const QString& title, int style) {
    return show_with_owner(message, title, style, 0);
}

int message_boxes::show_gbk(std::uintptr_t owner, const std::string& message,
                            const std::string& title, int style) {
    return show_with_owner(from_gbk(message), from_gbk(title), style, owner);
}

void message_boxes::inform(const QString& message) {
    show(message, QStringLiteral("信息："), box::ok);
}

bool message_boxes::ask(const QString& message) {
    // Only Yes gives true; No, or a queued code other than id_yes, gives false.
    return show(message, QStringLiteral("提醒"), box::yes_no) == box::id_yes;
}

void message_boxes::setNextAnswer(int code) {
    std::lock_guard lock(answers_mutex);
    answers.push_back(code);
}

std::vector<message_boxes::request> message_boxes::takeRequests() {
    std::lock_guard lock(answers_mutex);
    // This returns everything recorded since the last call and leaves the record empty.
    return std::exchange(requests, {});
}

}  // namespace app
