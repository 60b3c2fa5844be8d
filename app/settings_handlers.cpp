/*
 * Copies the main window's boxes to the settings file and back. A save reads the units on the UI
 * thread and writes at once. A load reads the file on a worker thread and queues the filling of
 * the units to the UI thread through receiver_. load_pending_ links the two, so a save is skipped
 * until the queued fill has run.
 */
#include "app/settings_handlers.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <utility>

#include "app/content_list.h"
#include "app/gbk_text.h"

namespace app {

settings_handlers::settings_handlers(units boxes, std::filesystem::path settings_directory)
    : boxes_(boxes), directory_(std::move(settings_directory)) {}

settings_handlers::~settings_handlers() {
    // The reader hands its result over through `receiver_`, which must outlive the reader.
    if (reader_.joinable()) {
        reader_.join();
    }
}

void settings_handlers::save_settings() {
    if (load_pending_) {
        return;
    }
    saved_settings values;
    values.bar_name = to_gbk(boxes_.bar_name->text());
    values.interval = to_gbk(boxes_.interval->text());
    values.floor = to_gbk(boxes_.floor->text());
    values.contents = content_items(*boxes_.contents);
    values.random_order = boxes_.random->isChecked();
    write_saved_settings(settings_path(directory_), values);  // a failed write is not reported
}

void settings_handlers::load_settings(std::function<void()> applied) {
    // Only one reader runs at a time. An earlier load's thread is joined before reader_ is
    // reassigned, because assigning to a joinable std::thread terminates the program.
    if (reader_.joinable()) {
        reader_.join();
    }
    load_pending_ = true;
    reader_ = std::thread([this, file = settings_path(directory_), applied = std::move(applied)] {
        saved_settings values = read_saved_settings(file);
        QMetaObject::invokeMethod(
            &receiver_,
            [this, values = std::move(values), applied] {
                apply(boxes_, values);
                // Cleared only after the units hold the file's values, so a save made from
                // `applied` already writes them.
                load_pending_ = false;
                if (applied) {
                    applied();
                }
            },
            Qt::QueuedConnection);
    });
}

void settings_handlers::apply(const units& boxes, const saved_settings& values) {
    boxes.contents->clear();
    boxes.bar_name->setText(from_gbk(values.bar_name));
    boxes.interval->setText(from_gbk(values.interval));
    boxes.floor->setText(from_gbk(values.floor));
    set_content_items(*boxes.contents, values.contents);
    (values.random_order ? boxes.random : boxes.in_order)->setChecked(true);
}

}  // namespace app
