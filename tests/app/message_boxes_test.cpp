/*
 * Tests of app::message_boxes against real modal boxes, which press_when_shown answers from a
 * zero-delay timer. A style value chooses the buttons, and the pressed button comes back as a
 * Windows-style number. inform and ask carry fixed captions. With the platform hooks installed,
 * platform::show_message_box takes GBK text and is answered from setNextAnswer's queue, with each
 * request recorded for takeRequests. A call from a worker thread is shown on the UI thread.
 */
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <future>
#include <thread>

#include "app/message_boxes.h"
#include "app/platform_hooks.h"
#include "platform/hooks.h"
#include "web/code_pages.h"

#include <gtest/gtest.h>

namespace {

// Presses `button` of the box that is about to be shown.
void press_when_shown(QMessageBox::StandardButton button, QString* title = nullptr,
                      QStringList* buttons = nullptr) {
    // The zero-delay timer fires only once the box's modal loop runs events, so the active modal
    // widget is the box. Its buttons are recorded as hexadecimal standard-button values.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (title) {
            *title = box->windowTitle();
        }
        if (buttons) {
            for (QAbstractButton* b : box->buttons()) {
                *buttons << QString::number(box->standardButton(b), 16);
            }
        }
        box->button(button)->click();
    });
}

TEST(MessageBoxes, ShowsTheButtonsOfTheStyleAndGivesWindowsCodes) {
    struct row {
        int style;
        QMessageBox::StandardButton press;
        int code;
        int buttons;
    };
    // Each row is a style, the button to press, the expected return code and the expected button
    // count. 0x23 and 0x15 show the same buttons as 0x03 and 0x05 would, because only the low
    // digit sets the buttons.
    const row rows[] = {
        {0x40, QMessageBox::Ok, 1, 1},     {0x01, QMessageBox::Cancel, 2, 2},
        {0x02, QMessageBox::Abort, 3, 3},  {0x02, QMessageBox::Retry, 4, 3},
        {0x02, QMessageBox::Ignore, 5, 3}, {0x04, QMessageBox::Yes, 6, 2},
        {0x04, QMessageBox::No, 7, 2},     {0x23, QMessageBox::Cancel, 2, 3},
        {0x15, QMessageBox::Retry, 4, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.style);
        QStringList buttons;
        press_when_shown(r.press, nullptr, &buttons);
        EXPECT_EQ(app::message_boxes::show("m", "t", r.style), r.code);
        EXPECT_EQ(buttons.size(), r.buttons);
    }
}

// ask returns false when No is pressed; both boxes are checked by caption alone.
TEST(MessageBoxes, CommonBoxesHaveTheirCaptions) {
    QString title;
    press_when_shown(QMessageBox::Ok, &title);
    app::message_boxes::inform("你已经登录");
    EXPECT_EQ(title, "信息：");

    press_when_shown(QMessageBox::No, &title);
    EXPECT_FALSE(app::message_boxes::ask("是否继续？"));
    EXPECT_EQ(title, "提醒");
}

TEST(MessageBoxes, TheHookTakesGbkAndQueuedAnswersStandInForBoxes) {
    app::install_platform_hooks();
    // Drains requests left over from earlier tests, so the single request counted below comes from
    // this call.
    app::message_boxes::takeRequests();
    app::message_boxes::setNextAnswer(6);
    EXPECT_EQ(platform::show_message_box(0, web::utf8_text_to_gbk("消息"),
                                         web::utf8_text_to_gbk("友情提醒"), 0x44),
              6);
    const auto asked = app::message_boxes::takeRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "消息");
    EXPECT_EQ(asked[0].title, "友情提醒");
    EXPECT_EQ(asked[0].style, 0x44);
    app::remove_platform_hooks();
}

// The answer is queued before the worker asks. The main thread keeps processing events while it
// waits, because the box is handed to this UI thread and cannot finish otherwise.
TEST(MessageBoxes, ABoxAskedForByAWorkerIsShownOnTheUiThread) {
    app::message_boxes::setNextAnswer(1);
    auto answer = std::async(std::launch::async,
                             [] { return app::message_boxes::show("from a worker", "t", 0); });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(answer.get(), 1);
}

}  // namespace
