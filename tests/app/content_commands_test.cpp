// The reply list's pop-up commands and the editor through the shown main window, as the user
// reaches them: a right click on the list, a left click on the menu item.
// Before any Qt header: Qt's macro `until_stopped` would hide a name of the service's header.
#include "tests/support/fake_forum.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <string>
#include <vector>

#include "app/content_editor_window.h"
#include "app/gbk_text.h"
#include "app/skin.h"
#include "forum_fixture.h"
#include "tests/app/event_loop_wait.h"
#include "tests/support/private_data_home.h"
#include "ui_content_editor_window.h"

namespace {

const auto& data_home = velkora_test::use_private_data_home();

using velkora_test::fake_forum;
using velkora_test::forum_endpoint;
using namespace std::chrono_literals;
using texts = std::vector<QString>;

constexpr int editor_wait_ms = 5000;
// Longer than any step of these tests: an editor still open then holds the loop that opened it.
constexpr int watchdog_ms = 8000;

class ContentCommands : public velkora_test::forum_fixture {
  protected:
    void SetUp() override {
        forum_fixture::SetUp();
        // An editor opened in a nested loop would hold the test's own steps: close each editor
        // that stays open too long, so that the test fails instead of hanging.
        watchdog.callOnTimeout([this] {
            app::content_editor_window* open = editor();
            if (open != watched) {
                watched = open;
                watched_for.start();
            } else if (open && watched_for.elapsed() > watchdog_ms) {
                ADD_FAILURE() << "the editor was still open after " << watchdog_ms << " ms";
                open->reject();
            }
        });
        watchdog.start(100);
    }
    void TearDown() override {
        qApp->setStyleSheet({});  // a test may have applied the skin
        forum_fixture::TearDown();
    }

    // The shown main window with `items` in its list.
    app::main_window& open_list(const texts& items) {
        auto& window = open_window();
        std::vector<std::string> gbk;
        for (const QString& item : items) {
            gbk.push_back(app::to_gbk(item));
        }
        app::set_content_items(*list(), gbk);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }

    QListWidget* list() { return window->units().列表框_内容框; }
    QPoint row_point(int row) { return list()->visualItemRect(list()->item(row)).center(); }
    QPoint empty_point() { return {20, list()->viewport()->height() - 4}; }

    texts items() {
        texts all;
        for (int i = 0; i < list()->count(); ++i) {
            all.push_back(list()->item(i)->text());
        }
        return all;
    }

    void left_click(QPoint at) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // A right click on the list at `at`, then a left click on `command` in the pop-up menu.
    void choose(QAction* command, QPoint at) {
        QTest::mouseClick(list()->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QMenu* popup = window->units().内容编辑;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier,
                          popup->actionGeometry(command).center());
    }

    // The editor window that is open, if any.
    static app::content_editor_window* editor() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<app::content_editor_window*>(widget);
                found && found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    app::content_editor_window* wait_for_editor() {
        velkora_test::wait_in_event_loop([] { return editor() != nullptr; }, editor_wait_ms);
        return editor();
    }

    bool editor_closed() {
        return velkora_test::wait_in_event_loop([] { return editor() == nullptr; }, editor_wait_ms);
    }

    QTimer watchdog;
    QPointer<app::content_editor_window> watched;
    QElapsedTimer watched_for;
};

TEST_F(ContentCommands, EnterInTheEditorCommitsNothingAndEscClosesIt) {
    auto& window = open_list({QStringLiteral("中")});
    choose(window.units().添加内容, empty_point());
    auto* open = wait_for_editor();
    ASSERT_NE(open, nullptr);
    QApplication::setActiveWindow(open);  // no window manager under the test display
    auto& units = open->units();
    const QString example = units.编辑框_图片地址->toPlainText();
    units.编辑框_添加的内容->setPlainText(QStringLiteral("半句"));

    for (QPushButton* button : open->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    }
    struct enter_key {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const std::vector<enter_key> keys = {{"Return", Qt::Key_Return, Qt::NoModifier},
                                         {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    std::vector<QWidget*> targets = {units.编辑框_宽度, units.编辑框_高度};
    for (QPushButton* button : open->findChildren<QPushButton*>()) {
        targets.push_back(button);  // a button with the focus
    }
    for (const enter_key& key : keys) {
        for (QWidget* target : targets) {
            SCOPED_TRACE(key.what + (" in " + target->objectName().toStdString()));
            target->setFocus();
            if (auto* box = qobject_cast<QLineEdit*>(target)) {
                QTest::keyClicks(box, "500");
            }
            QTest::keyClick(target, key.key, key.modifiers);
            velkora_test::run_events_for(0);
            ASSERT_EQ(editor(), open);
            EXPECT_EQ(units.编辑框_添加的内容->toPlainText(), QStringLiteral("半句"));
            EXPECT_EQ(units.编辑框_图片地址->toPlainText(), example);
            EXPECT_EQ(items(), texts{QStringLiteral("中")});
            EXPECT_EQ(state.content_handover, "");
        }
    }
    EXPECT_EQ(units.编辑框_宽度->text(), QStringLiteral("500500"));

    // In the two boxes of several lines Enter starts a new line.
    units.编辑框_添加的内容->moveCursor(QTextCursor::End);
    QTest::keyClick(units.编辑框_添加的内容, Qt::Key_Return);
    QTest::keyClicks(units.编辑框_添加的内容, "b");
    EXPECT_EQ(units.编辑框_添加的内容->toPlainText(), QStringLiteral("半句\nb"));
    units.编辑框_图片地址->setFocus();  // takes the example away, once the editor is active
    ASSERT_TRUE(QTest::qWaitFor([&] { return units.编辑框_图片地址->toPlainText().isEmpty(); }));
    QTest::keyClicks(units.编辑框_图片地址, "a");
    QTest::keyClick(units.编辑框_图片地址, Qt::Key_Return);
    QTest::keyClicks(units.编辑框_图片地址, "c");
    EXPECT_EQ(units.编辑框_图片地址->toPlainText(), QStringLiteral("a\nc"));

    QTest::keyClick(open, Qt::Key_Escape);
    ASSERT_TRUE(editor_closed());
    EXPECT_EQ(items(), texts{QStringLiteral("中")});

    // The text comes back through 加入内容 only.
    choose(window.units().添加内容, empty_point());
    open = wait_for_editor();
    ASSERT_NE(open, nullptr);
    open->units().编辑框_添加的内容->setPlainText(QStringLiteral("整句"));
    QTest::mouseClick(open->units().按钮1, Qt::LeftButton);
    ASSERT_TRUE(editor_closed());
    EXPECT_EQ(items(), (texts{QStringLiteral("整句"), QStringLiteral("中")}));
}

TEST_F(ContentCommands, OnlyALeftClickSelectsWhatTheCommandsActOn) {
    auto& window = open_list({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    auto& units = window.units();
    auto nothing_selected = [this] { return list()->selectedItems().isEmpty(); };

    left_click(row_point(1));
    ASSERT_EQ(list()->selectedItems().size(), 1);
    choose(units.删除此项, empty_point());
    EXPECT_EQ(items(), (texts{QStringLiteral("一"), QStringLiteral("三")}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("二"));
    EXPECT_TRUE(nothing_selected());

    // No new left click: the commands find nothing to act on.
    choose(units.删除此项, empty_point());
    EXPECT_EQ(items(), (texts{QStringLiteral("一"), QStringLiteral("三")}));
    choose(units.编辑此项, empty_point());
    velkora_test::run_events_for(100);
    EXPECT_EQ(editor(), nullptr);

    // A right click on another item leaves the selection as the left click made it.
    left_click(row_point(1));
    choose(units.删除此项, row_point(0));
    EXPECT_EQ(items(), texts{QStringLiteral("一")});
    EXPECT_TRUE(nothing_selected());

    left_click(row_point(0));
    app::message_boxes::setNextAnswer(app::box::id_yes);
    choose(units.清除全部, empty_point());
    EXPECT_EQ(items(), texts{});
    choose(units.添加内容, empty_point());
    auto* open = wait_for_editor();
    ASSERT_NE(open, nullptr);
    open->units().编辑框_添加的内容->setPlainText(QStringLiteral("新"));
    QTest::mouseClick(open->units().按钮1, Qt::LeftButton);
    ASSERT_TRUE(editor_closed());
    EXPECT_EQ(items(), texts{QStringLiteral("新")});
    EXPECT_TRUE(nothing_selected());
    choose(units.编辑此项, empty_point());
    choose(units.删除此项, empty_point());
    velkora_test::run_events_for(100);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(items(), texts{QStringLiteral("新")});
}

// The darkest pixel that the box draws in its text area: the colour of its text's full strokes.
QColor darkest_drawn(QPlainTextEdit* box) {
    const QImage image = box->viewport()->grab().toImage();
    QColor darkest = Qt::white;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() < darkest.lightness()) {
                darkest = pixel;
            }
        }
    }
    return darkest;
}

bool drawn_grey(const QColor& colour) {
    const auto near_grey = [](int channel) { return channel >= 0x70 && channel <= 0xa0; };
    return near_grey(colour.red()) && near_grey(colour.green()) && near_grey(colour.blue());
}

TEST_F(ContentCommands, TheExampleIsDrawnGreyUnderTheSkinFromTheFirstLook) {
    app::attach_skin(app::start_skin, settings_directory());  // as the start-up applies it
    auto& window = open_list({QStringLiteral("中")});
    auto& units = window.units();
    const struct {
        const char* command;
        QAction* action;
    } openings[] = {{"添加内容", units.添加内容}, {"编辑此项", units.编辑此项}};
    for (const auto& opening : openings) {
        SCOPED_TRACE(opening.command);
        left_click(row_point(0));
        choose(opening.action, empty_point());
        auto* open = wait_for_editor();
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(open));
        QApplication::setActiveWindow(open);  // no window manager under the test display
        QPlainTextEdit* address = open->units().编辑框_图片地址;
        ASSERT_TRUE(state.picture_example_shown);
        const QString example = address->toPlainText();
        EXPECT_TRUE(drawn_grey(darkest_drawn(address)))
            << darkest_drawn(address).name().toStdString();

        // Typed text is black, also once the box is left; left empty, it shows the grey example.
        QWidget* elsewhere = open->units().编辑框_宽度;
        address->setFocus();
        QTest::keyClicks(address, "http://a/b.jpg");
        elsewhere->setFocus();
        EXPECT_LT(darkest_drawn(address).lightness(), 0x40);
        address->setFocus();
        address->clear();
        elsewhere->setFocus();
        EXPECT_EQ(address->toPlainText(), example);
        EXPECT_TRUE(drawn_grey(darkest_drawn(address)))
            << darkest_drawn(address).name().toStdString();

        open->reject();
        ASSERT_TRUE(editor_closed());
    }
}

TEST_F(ContentCommands, APassUnderWayGoesOnWhileTheEditorIsOpen) {
    forum.set_threads({{.id = "8001", .reply_count = "8"}});
    forum.set_behaviour(forum_endpoint::bar_page, {.delay = 2500ms});
    auto& window = open_list({QStringLiteral("中")});
    auto& units = window.units();

    // The editor is opened through the menu once the forum holds the request for the bar page.
    bool menu_used = false;
    bool editor_seen = false;
    std::size_t requests_when_opened = 0;
    bool modal_to_main_window = false;
    bool reply_seen = false;
    bool editor_open_at_reply = false;
    texts items_at_reply;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.callOnTimeout([&] {
        if (!menu_used && !requested_targets().empty()) {
            menu_used = true;
            choose(units.添加内容, empty_point());
        }
        app::content_editor_window* open = editor();
        if (open && !editor_seen) {
            editor_seen = true;
            requests_when_opened = requested_targets().size();
            modal_to_main_window =
                open->windowModality() == Qt::WindowModal && open->parentWidget() == &window;
        }
        if (!reply_seen && !forum.replies().empty()) {
            reply_seen = true;
            editor_open_at_reply = open != nullptr;
            items_at_reply = items();
        }
        if (open && (reply_seen || clock.elapsed() > 6000)) {
            open->units().编辑框_添加的内容->setPlainText(QStringLiteral("新的"));
            open->units().按钮1->click();
        }
    });
    watch.start(10);
    QTest::mouseClick(units.手动发布, Qt::LeftButton);
    ASSERT_TRUE(velkora_test::wait_in_event_loop([&] { return reply_seen && !editor(); }, 15000));
    watch.stop();

    EXPECT_TRUE(editor_seen);
    EXPECT_EQ(requests_when_opened, 1u);  // the bar page, not answered yet
    EXPECT_TRUE(modal_to_main_window);
    EXPECT_TRUE(editor_open_at_reply);
    EXPECT_EQ(requested_targets(),
              (std::vector<std::string>{"/f?kw=%B1%E0%B3%CC", "/p/8001", "/dc/common/tbs",
                                        "/f/commit/post/add"}));
    // The pass picked from the list as it was; the committed text came in once the editor closed.
    EXPECT_EQ(items_at_reply, texts{QStringLiteral("中")});
    EXPECT_EQ(fake_forum::form_value(forum.replies().front().body, "content"), "%E4%B8%AD");
    EXPECT_EQ(items(), (texts{QStringLiteral("新的"), QStringLiteral("中")}));
}

}  // namespace
