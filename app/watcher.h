#pragma once
// The watcher: the auto-post switch, the timer's pass and the manual pass. A pass reads the bar's
// thread list, finds the first thread whose next reply lands on the wanted floor and posts a reply
// there through the forum client; passes never overlap.

#include "forum/pass_guard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QString;
class QTimer;

namespace app {

class content_list;
class status_log;
struct module_state;

class watcher {
  public:
    struct units {
        QLineEdit* bar_name;         // 编辑框_要抢的贴吧
        QLineEdit* floor;            // 编辑框_楼层
        QLineEdit* interval;         // 编辑框_间隔时间
        QPushButton* auto_post;      // 自动发帖: its caption tells whether the watcher runs
        QCheckBox* interference;     // 选择框1
        QRadioButton* random_order;  // 单选框_随机发布内容
        QLabel* status_line;         // 标签1
        QTimer* clock;               // 时钟1
    };

    watcher(units boxes, module_state& state, status_log& log, content_list& contents);

    // The switch: checks bar, floor and interval, then starts or stops the watcher.
    void toggle_auto_post();
    // The timer's pass; skipped while another pass runs.
    void watcher_tick();
    // One pass by hand after its own checks; does nothing while another pass runs.
    void manual_grab();

    bool pass_running() const { return pass_.running(); }

  private:
    void run_pass(bool manual);
    // Reports a failed check in a message box; false when the bar or the floor does not pass.
    bool bar_and_floor_pass() const;
    void set_status_line(const QString& state_text);

    units boxes_;
    module_state& state_;
    status_log& log_;
    content_list& contents_;
    forum::pass_flag pass_;
};

}  // namespace app
