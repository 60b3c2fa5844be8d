/*
 * Tests of the main window, each built by make_window() and driven through the units that
 * window.units() exposes. Minimising moves the window into the tray only when set_tray_available
 * reports a tray, and tray clicks bring it back minimised. Closing by Escape or by close() saves
 * the settings file. load_settings reads the file off the UI thread and fills the units later, so
 * the tests wait on its callback, and a window closed or destroyed before that point must neither
 * save nor crash. Pages the window asks the browser to open are collected in `opened`.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/content_list.h"
#include "app/gbk_text.h"
#include "app/settings_file.h"
#include "app_fixture.h"
#include "platform/profile_file.h"
#include "tests/support/test_files.h"

namespace {

using MainWindow = velkora_test::app_fixture;

// The tray is forced to exist, so only a change into the minimised state moves the window into it;
// the icon stays hidden while the window is merely shown or moved.
TEST_F(MainWindow, MinimisingPutsTheWindowIntoTheTrayAndATrayClickBringsItBackMinimised) {
    auto& window = make_window();
    window.tray().set_tray_available([] { return true; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto& icon = window.tray().icon();
    EXPECT_FALSE(icon.isVisible());

    window.move(window.pos() + QPoint(5, 5));  // a move of the shown window does nothing
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(icon.isVisible());

    // Triggering 最小化到托盘 hides the window and shows the icon with its tooltip and a non-null
    // picture.
    window.units().最小化到托盘->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(icon.isVisible());
    EXPECT_EQ(icon.toolTip(), "Dovrin抢楼");
    EXPECT_FALSE(icon.icon().isNull());

    emit icon.activated(QSystemTrayIcon::MiddleClick);  // no tray operation
    EXPECT_FALSE(window.isVisible());

    // Each of these three reasons restores the window. hide() first puts it back into the tray
    // state, so every reason is tested from the same start.
    for (const auto reason :
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context}) {
        window.hide();
        emit icon.activated(reason);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMinimized());  // back on the task bar, still minimised
        EXPECT_TRUE(icon.isVisible());      // the icon stays
    }

    // Only the switch into the minimised state sends the window to the tray; leaving that state
    // does nothing.
    window.setWindowState(Qt::WindowNoState);  // the user restores it: nothing happens
    EXPECT_TRUE(window.isVisible());
    window.setWindowState(Qt::WindowMinimized);  // minimised by the title bar: into the tray again
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(icon.isVisible());  // the one icon, set again
}

TEST_F(MainWindow, WithoutATrayTheMinimisedWindowStaysOnTheTaskBar) {
    auto& window = make_window();
    // With no tray the same action only minimises: the window stays visible and the icon never
    // appears.
    window.tray().set_tray_available([] { return false; });
    window.show();
    window.units().最小化到托盘->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(window.tray().icon().isVisible());
}

// Both ways of closing start from a removed settings file, so whatever is read back was written by
// this close alone.
TEST_F(MainWindow, EscClosesTheWindowAndSavesLikeTheCloseButton) {
    for (const bool by_escape : {true, false}) {
        SCOPED_TRACE(by_escape);
        std::filesystem::remove(settings_file());
        auto& window = make_window();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.units().编辑框_要抢的贴吧->setText("贴吧名");
        window.units().单选框_随机发布内容->setChecked(true);
        if (by_escape) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else {
            window.close();
        }
        EXPECT_FALSE(window.isVisible());
        const app::saved_settings saved = app::read_saved_settings(settings_file());
        EXPECT_EQ(app::from_gbk(saved.bar_name), "贴吧名");
        // The test never sets the interval or floor boxes, so these two values are the window's
        // own starting contents, saved with the rest.
        EXPECT_EQ(app::from_gbk(saved.interval), "15000");
        EXPECT_EQ(app::from_gbk(saved.floor), "1");
        EXPECT_TRUE(saved.random_order);
        EXPECT_FALSE(window.tray().icon().isVisible());
    }
}

// The file holds an item with a CRLF, an empty item and an item containing the divider word; all
// three must reach the list unchanged.
TEST_F(MainWindow, LoadFillsTheUnitsFromTheFileOnTheUiThread) {
    app::saved_settings values;
    values.bar_name = app::to_gbk("某吧");
    values.interval = "20000";
    values.floor = "8";
    values.contents = {app::to_gbk("第一\r\n行"), "", app::to_gbk("分割线 inside")};
    values.random_order = true;
    ASSERT_TRUE(app::write_saved_settings(settings_file(), values));

    auto& window = make_window();
    bool applied = false;
    // The callback runs once the values have been applied on the UI thread; qWaitFor keeps
    // processing events until then.
    window.settings().load_settings([&] { applied = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }));
    auto& units = window.units();
    EXPECT_EQ(units.编辑框_要抢的贴吧->text(), "某吧");
    EXPECT_EQ(units.编辑框_间隔时间->text(), "20000");
    EXPECT_EQ(units.编辑框_楼层->text(), "8");
    EXPECT_EQ(app::content_items(*units.列表框_内容框), values.contents);
    EXPECT_TRUE(units.单选框_随机发布内容->isChecked());
    EXPECT_FALSE(units.单选框_顺序发布内容->isChecked());
}

TEST_F(MainWindow, LoadWithoutAFileEmptiesTheBoxesAndTicksInOrder) {
    auto& window = make_window();
    // This item exists only to show that a load without a file clears the list rather than leaving
    // old content in place.
    window.units().列表框_内容框->addItem("stale");
    bool applied = false;
    window.settings().load_settings([&] { applied = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }));
    auto& units = window.units();
    EXPECT_EQ(units.编辑框_要抢的贴吧->text(), "");
    EXPECT_EQ(units.编辑框_间隔时间->text(), "");
    EXPECT_EQ(units.编辑框_楼层->text(), "");
    EXPECT_EQ(units.列表框_内容框->count(), 0);
    EXPECT_TRUE(units.单选框_顺序发布内容->isChecked());
    EXPECT_FALSE(units.单选框_随机发布内容->isChecked());
}

// The window still holds unloaded, empty values when it closes, so that close must not overwrite
// the file; it stays byte for byte as written.
TEST_F(MainWindow, AWindowClosedBeforeTheLoadFilledItLeavesTheFileAlone) {
    app::saved_settings values;
    values.bar_name = app::to_gbk("某吧");
    values.contents = {"a", "b"};
    ASSERT_TRUE(app::write_saved_settings(settings_file(), values));
    const std::string before = velkora_test::read_whole_file(settings_file());

    auto& window = make_window();
    window.settings().load_settings();
    window.close();  // before the values have reached the UI thread
    EXPECT_EQ(velkora_test::read_whole_file(settings_file()), before);

    bool applied = false;
    // Once a load has actually filled the units, the window counts as loaded and save_settings
    // writes again.
    window.settings().load_settings([&] { applied = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }));
    window.units().编辑框_楼层->setText("9");
    window.settings().save_settings();  // once filled, a save writes again
    EXPECT_EQ(app::from_gbk(app::read_saved_settings(settings_file()).floor), "9");
}

// The reader hands its values to a window that may be gone by then (caught by the sanitizers).
TEST_F(MainWindow, ADestroyedWindowIgnoresALoadStillUnderWay) {
    // Each round destroys the window while its load may still be running, then processes events,
    // so a late delivery gets twenty chances to reach a destroyed window.
    for (int i = 0; i < 20; ++i) {
        make_window().settings().load_settings();
        window.reset();
        QCoreApplication::processEvents();
    }
}

// An empty thread id still opens the bare thread path; with "123" the id is appended to it.
TEST_F(MainWindow, OpensTheThreadAndErrorCodePagesInTheBrowser) {
    auto& window = make_window();
    window.units().按钮_打开帖子->click();
    window.units().编辑框_帖子ID->setText("123");
    window.units().按钮_打开帖子->click();
    window.units().查看错误代码->trigger();  // no error-code page set: opens nothing
    EXPECT_EQ(opened, (QStringList{"http://tieba.baidu.com/p/", "http://tieba.baidu.com/p/123"}));
}

// Every value goes into the "site" section of the settings file before the window is built, so it
// is read at construction.
TEST_F(MainWindow, TheSiteSettingsNameTheLinkAndThePagesItOpens) {
    for (const auto& [key, value] : {std::pair{"forum_host", "forum.example"},
                                     {"home_url", "http://home.example/"},
                                     {"error_code_url", "http://home.example/codes"},
                                     {"site_caption", "<b>Home</b>"}}) {
        ASSERT_TRUE(platform::write_profile_string(settings_file(), "site", key, value));
    }
    auto& window = make_window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLabel* link = window.units().超级链接框1;
    // The caption is HTML-escaped in the label, so its tags appear as text instead of formatting.
    EXPECT_NE(link->text().indexOf("&lt;b&gt;Home&lt;/b&gt;"), -1);  // shown as it stands
    // A click 6 pixels in, at half height, lands on the start of the link text, which opens the
    // home page.
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(6, link->height() / 2));
    window.units().查看错误代码->trigger();
    window.units().按钮_打开帖子->click();
    EXPECT_EQ(opened, (QStringList{"http://home.example/", "http://home.example/codes",
                                   "http://forum.example/p/"}));
}

// The key filter drops the letters from "12a-b3-", leaving digits and minus signs, while Backspace
// still edits.
TEST_F(MainWindow, TheThreadNumberBoxTakesOnlyTypedDigitsAndMinus) {
    auto& window = make_window();
    window.show();
    auto* box = window.units().编辑框_帖子ID;
    box->setFocus();
    QTest::keyClicks(box, "12a-b3-");
    EXPECT_EQ(box->text(), "12-3-");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "12-3");
    box->insert("x9");  // as pasted text: not filtered
    EXPECT_EQ(box->text(), "12-3x9");
}

TEST_F(MainWindow, TheRightButtonLeavesTheSelectionAndPopsUpTheListMenu) {
    auto& window = make_window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* list = window.units().列表框_内容框;
    app::set_content_items(*list, {"a", "b", "c"});
    list->setCurrentRow(0);
    QWidget* viewport = list->viewport();
    // The click targets the centre of row 2 while row 0 is current, so a right click that moved
    // the selection would be caught.
    const QPoint at = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(list->currentRow(), 0);
    QMenu* popup = window.units().内容编辑;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // The menu pops up 3 pixels right of and below the global click point.
    EXPECT_EQ(popup->pos(), viewport->mapToGlobal(at) + QPoint(3, 3));
    popup->close();
}

}  // namespace
