#pragma once
// Saving the main window's settings when it goes away, and loading them at start: the file is read
// on a worker thread and the units are filled on the UI thread.

#include <QObject>

#include <filesystem>
#include <functional>
#include <thread>

#include "app/settings_file.h"

class QLineEdit;
class QListWidget;
class QRadioButton;

namespace app {

class settings_handlers {
  public:
    struct units {
        QLineEdit* bar_name;     // 编辑框_要抢的贴吧
        QLineEdit* interval;     // 编辑框_间隔时间
        QLineEdit* floor;        // 编辑框_楼层
        QListWidget* contents;   // 列表框_内容框
        QRadioButton* in_order;  // 单选框_顺序发布内容
        QRadioButton* random;    // 单选框_随机发布内容
    };

    // `settings_directory` as for settings_path: empty means beside the program.
    settings_handlers(units boxes, std::filesystem::path settings_directory);
    ~settings_handlers();  // waits for a load that is still reading

    // Writes the units to the file; skipped while a load has not filled them yet, so that a
    // window closed early never writes empty boxes over what the file holds.
    void save_settings();
    // Says that a load is on its way, so that a save before it has filled the units is skipped.
    void expect_load() { load_pending_ = true; }
    // Starts the load; `applied` (may be empty) runs on the UI thread once the units are filled.
    void load_settings(std::function<void()> applied = {});

    // Fills the units in their order: the list emptied, the three boxes, the items, a radio box.
    static void apply(const units& boxes, const saved_settings& values);

  private:
    units boxes_;
    std::filesystem::path directory_;
    QObject receiver_;  // context of the hand-over to the UI thread; goes with this object
    std::thread reader_;
    bool load_pending_ = false;  // UI thread only
};

}  // namespace app
