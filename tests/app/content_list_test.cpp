/*
 * Drives app::content_list's commands over a real QListWidget and QMenu. The fixture stands in for
 * the editor with a callback: it records what the command put in state.content_handover, writes
 * back editor_answer, then calls the close callback at once, so each command finishes within its
 * own call. An empty answer plays the part of an editor closed without a commit. The last test
 * swaps in the real editor window and works it through its edit box and 按钮1.
 */
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/content_editor_window.h"
#include "app/content_list.h"
#include "app/message_boxes.h"
#include "app/module_state.h"
#include "tests/app/event_loop_wait.h"
#include "ui_content_editor_window.h"

#include <gtest/gtest.h>

namespace {

using items = std::vector<std::string>;

class ContentList : public testing::Test {
  protected:
    ContentList()
        : commands(&list, &popup, state, [this](const std::function<void()>& closed) {
              ++editor_openings;
              // What the command handed over before opening: empty for adding, the selected text
              // for editing.
              seen_by_editor = state.content_handover;
              state.content_handover = editor_answer;
              // Called before returning, so the command's follow-up after the editor closes runs
              // inside add_content_item or edit_content_item.
              closed();
          }) {
        // Gives the popup an entry to show when it is opened.
        popup.addAction("添加内容");
    }
    void SetUp() override { app::init_globals(state); }

    void select(int row) { list.setCurrentRow(row); }

    app::module_state state;
    QListWidget list;
    QMenu popup;
    int editor_openings = 0;
    std::string seen_by_editor;
    std::string editor_answer;
    // Declared last: members are built in declaration order, so list, popup and state exist before
    // its constructor takes them.
    app::content_list commands;
};

TEST_F(ContentList, AddingPutsACommittedTextOnTop) {
    app::set_content_items(list, {"a", "b"});
    editor_answer = "new";
    commands.add_content_item();
    // Adding hands the editor nothing; the committed text goes in above row 0, and the handover is
    // emptied afterwards.
    EXPECT_EQ(seen_by_editor, "");
    EXPECT_EQ(app::content_items(list), (items{"new", "a", "b"}));
    EXPECT_EQ(state.content_handover, "");

    editor_answer = "";  // closed without a commit
    commands.add_content_item();
    EXPECT_EQ(app::content_items(list), (items{"new", "a", "b"}));
}

TEST_F(ContentList, EditingChangesTheSelectedItemInPlace) {
    app::set_content_items(list, {"a", "b", "c"});
    editor_answer = "B";
    commands.edit_content_item();  // nothing selected: no editor
    EXPECT_EQ(editor_openings, 0);

    select(1);
    commands.edit_content_item();
    EXPECT_EQ(seen_by_editor, "b");
    EXPECT_EQ(app::content_items(list), (items{"a", "B", "c"}));
    // The edited row stays selected.
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(state.content_handover, "");

    editor_answer = "";  // closed by its close box
    commands.edit_content_item();
    EXPECT_EQ(app::content_items(list), (items{"a", "B", "c"}));

    app::set_content_items(list, {"", "x"});
    select(0);
    const int before = editor_openings;
    commands.edit_content_item();  // an empty item opens nothing
    EXPECT_EQ(editor_openings, before);
}

TEST_F(ContentList, CuttingMovesTheItemToTheClipboard) {
    app::set_content_items(list, {"one", "\xD6\xD0\xCE\xC4 two", "three"});  // GBK "中文 two"
    QGuiApplication::clipboard()->setText("before");
    commands.cut_content_item();  // nothing selected
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    select(1);
    commands.cut_content_item();
    EXPECT_EQ(app::content_items(list), (items{"one", "three"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "中文 two");
}

TEST_F(ContentList, ClearingAsksFirst) {
    app::set_content_items(list, {"a", "b"});
    app::message_boxes::takeRequests();
    app::message_boxes::setNextAnswer(7);  // No
    commands.clear_content_list();
    EXPECT_EQ(list.count(), 2);
    app::message_boxes::setNextAnswer(6);  // Yes
    commands.clear_content_list();
    EXPECT_EQ(list.count(), 0);

    const auto asked = app::message_boxes::takeRequests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].message, "此操作将会清空全部，是否继续？");
    EXPECT_EQ(asked[0].title, "提醒");
    EXPECT_EQ(asked[0].style, 4);  // Yes and No, no icon
}

TEST_F(ContentList, PicksFollowTheListAsItIsNow) {
    app::set_content_items(list, {"one", "two", "three"});
    items in_order;
    for (int i = 0; i < 5; ++i) {
        in_order.push_back(commands.pick_next_content());
    }
    // Picks run from top to bottom and wrap to the top after the last item.
    EXPECT_EQ(in_order, (items{"one", "two", "three", "one", "two"}));

    // Four items walked to index 3, then cleared and refilled with two: the top item at once.
    app::set_content_items(list, {"1", "2", "3", "4"});
    // Stands for a walk through four items that had reached index 3; after clearing and refilling
    // with two items, the next pick is the top row, and the counter then reads 1.
    state.content_order_b = 3;
    app::message_boxes::setNextAnswer(6);
    commands.clear_content_list();
    app::set_content_items(list, {"x", "y"});
    EXPECT_EQ(commands.pick_next_content(), "x");
    EXPECT_EQ(state.content_order_b, 1);

    app::set_content_items(list, {"only"});
    EXPECT_EQ(commands.pick_random_content(), "only");
    list.clear();
    // An empty list yields empty text from both kinds of pick.
    EXPECT_EQ(commands.pick_random_content(), "");
    EXPECT_EQ(commands.pick_next_content(), "");
}

TEST_F(ContentList, ThePopUpOpensBesideThePointer) {
    const QPoint pointer(200, 150);
    commands.show_content_menu(pointer);
    // The position is read only once the menu is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    EXPECT_EQ(popup.pos(), pointer + QPoint(3, 3));
    popup.close();
}

TEST_F(ContentList, TheRealEditorAddsAndEditsThroughTheMenu) {
    // The opener passes the close callback on to the real editor; add_content_item returns before
    // the editor has been found.
    app::content_list real(&list, &popup, state, [this](std::function<void()> closed) {
        app::content_editor_window::open_over(state, "img.example", nullptr, std::move(closed));
    });
    auto open_editor = [] {
        // One pass of the event loop lets the editor come up before it is looked for as the active
        // modal widget.
        velkora_test::run_events_for(0);
        return qobject_cast<app::content_editor_window*>(QApplication::activeModalWidget());
    };
    real.add_content_item();
    auto* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    editor->units().编辑框_添加的内容->setPlainText("first");
    editor->units().按钮1->click();
    EXPECT_EQ(app::content_items(list), (items{"first"}));

    select(0);
    real.edit_content_item();
    editor = open_editor();
    ASSERT_NE(editor, nullptr);
    // Editing opens the editor filled with the selected item's text.
    EXPECT_EQ(editor->units().编辑框_添加的内容->toPlainText(), "first");
    editor->units().编辑框_添加的内容->appendPlainText("second line");
    editor->units().按钮1->click();
    // appendPlainText starts a new paragraph, hence the newline between the two lines.
    EXPECT_EQ(app::content_items(list), (items{"first\nsecond line"}));
    EXPECT_EQ(state.content_handover, "");
}

}  // namespace
