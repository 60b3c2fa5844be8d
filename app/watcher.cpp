#include "app/watcher.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <string>

#include "app/content_list.h"
#include "app/gbk_text.h"
#include "app/message_boxes.h"
#include "app/module_state.h"
#include "app/status_log.h"
#include "forum/forum_state.h"
#include "forum/number_reading.h"
#include "forum/watcher_pass.h"

namespace app {
namespace {

constexpr std::uint32_t switch_colour = 0xC080FF;
constexpr int log_size = 9;
constexpr double shortest_interval = 5000;  // milliseconds
constexpr double tolerance = 1e-7;

const QString stopped_caption = QStringLiteral("自动发帖");
const QString running_caption = QStringLiteral("暂停发帖");

// A value above 0 starts the timer, the first tick one interval later; 0 stops it.
void set_clock_interval(QTimer& clock, int milliseconds) {
    if (milliseconds > 0) {
        clock.start(milliseconds);
    } else {
        clock.stop();
        clock.setInterval(0);
    }
}

std::string box_text(const QLineEdit* box) {
    return to_gbk(box->text());
}

}  // namespace

watcher::watcher(units boxes, module_state& state, status_log& log, content_list& contents)
    : boxes_(boxes), state_(state), log_(log), contents_(contents) {}

bool watcher::bar_and_floor_pass() const {
    if (boxes_.bar_name->text().isEmpty()) {
        message_boxes::inform(QStringLiteral("请输入你要抢的贴吧"));
        return false;
    }
    if (forum::read_whole_number(box_text(boxes_.floor)) < 2) {
        message_boxes::inform(QStringLiteral("最少数字是2楼，还没NB到抢楼主"));
        return false;
    }
    return true;
}

void watcher::set_status_line(const QString& state_text) {
    boxes_.status_line->setText(
        QStringLiteral("[") + from_gbk(format_date_time(QDateTime::currentDateTime(), "HH:mm:ss")) +
        QStringLiteral("]  ") + state_text);
}

void watcher::toggle_auto_post() {
    if (box_text(boxes_.bar_name) == "Quenfold") {
        message_boxes::inform(QStringLiteral("这吧不允许抢！！"));
        return;
    }
    if (!bar_and_floor_pass()) {
        return;
    }
    if (boxes_.auto_post->text() == running_caption) {
        boxes_.auto_post->setText(stopped_caption);
        set_clock_interval(*boxes_.clock, 0);
        log_.log_message(switch_colour, to_gbk(QStringLiteral("自动发帖关闭\r\n")), true, log_size);
        return;
    }
    // One reading serves the check and the timer, so that "5e3" cannot pass as 5000 and then
    // start a timer of 5 ms.
    const double interval = forum::read_decimal_number(box_text(boxes_.interval));
    if (interval - shortest_interval < -tolerance) {
        message_boxes::inform(QStringLiteral("最少五秒秒啊亲"));
        return;
    }
    boxes_.interference->setChecked(message_boxes::ask(QStringLiteral("回复内容是否添加干扰码？")));
    boxes_.auto_post->setText(running_caption);
    log_.log_message(switch_colour, to_gbk(QStringLiteral("自动发帖开始\r\n")), true, log_size);
    set_clock_interval(*boxes_.clock, static_cast<int>(std::min<double>(
                                          interval, std::numeric_limits<int>::max())));
    set_status_line(QStringLiteral("正在寻找帖子"));
}

void watcher::watcher_tick() {
    run_pass(false);
}

void watcher::manual_grab() {
    run_pass(true);
}

void watcher::run_pass(bool manual) {
    // Requests let events through, so a tick or a click can come while this pass waits.
    forum::pass_guard guard(pass_);
    if (!guard.entered()) {
        return;
    }
    if (manual) {
        if (!bar_and_floor_pass()) {
            return;
        }
        log_.log_message(forum::log_green, to_gbk(QStringLiteral("测试抢")), true, log_size);
    }
    const forum::pass_reads reads{
        .floor = [this] { return forum::read_decimal_number(box_text(boxes_.floor)); },
        .reply_text =
            [this, manual] {
                if (manual) {
                    forum::seed_random_from_clock();
                }
                return boxes_.random_order->isChecked() ? contents_.pick_random_content()
                                                        : contents_.pick_next_content();
            },
    };
    const std::string thread_id = forum::run_watcher_pass(
        *state_.forum_client, box_text(boxes_.bar_name), state_.bar_page_text, reads);
    if (manual) {
        state_.manual_thread_id = thread_id;
    }
    if (thread_id.empty()) {
        set_status_line(QStringLiteral("没有要回复的楼层"));
    }
}

}  // namespace app
