/*
 * Tests the content editor window on its own, without the main window: the handed-over text it
 * opens with, the grey picture-address example that follows the focus, the picture tags it
 * inserts, what the width box accepts, and what commit or close hands back. Each test works on a
 * fresh module_state, through which the editor reads and writes content_handover and
 * picture_example_shown. Tests that build the editor on the stack read its boxes directly.
 * open_with instead opens it as a modal window and waits in the event loop until its close
 * callback has run.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/content_editor_window.h"
#include "app/gbk_text.h"
#include "app/module_state.h"
#include "tests/app/event_loop_wait.h"
#include "ui_content_editor_window.h"

#include <gtest/gtest.h>

namespace {

// The text colour the example must have, compared exactly with the box's palette.
const QColor grey(0x80, 0x80, 0x80);
// The exact example text the address box shows for the host "img.example".
const QString example =
    "http://img.example/forum/pic/item/aa18972bd40735faf3afb6399e510fb30e2408d6.jpg 这是例子。";

class ContentEditor : public testing::Test {
  protected:
    void SetUp() override { app::init_globals(state); }

    // Opens the editor; `act` runs while it is open. Returns once it has closed.
    void open_with(const std::function<void(app::content_editor_window&)>& act) {
        // Set by the callback given to open_over; the wait below ends once it is true, or fails
        // after 5000 ms.
        bool closed = false;
        auto* editor = app::content_editor_window::open_over(state, "img.example", nullptr,
                                                             [&] { closed = true; });
        // An ASSERT here returns from open_with at once, so `act` never runs on an editor that is
        // not the active modal widget.
        ASSERT_EQ(QApplication::activeModalWidget(), editor);
        // `act` must close the editor itself, through commit, close or Escape, or the wait below
        // fails.
        act(*editor);
        EXPECT_TRUE(velkora_test::wait_in_event_loop([&] { return closed; }, 5000));
    }

    app::module_state state;
};

// Reads the colour the palette sets for text, not the colour of any drawn pixel.
QColor text_colour(QPlainTextEdit* box) {
    return box->palette().color(QPalette::Text);
}

TEST_F(ContentEditor, OpensWithTheHandedTextAndTheGreyExample) {
    state.content_handover = app::to_gbk("旧的内容");
    app::content_editor_window editor(state, "img.example", nullptr);
    auto& units = editor.units();
    EXPECT_EQ(units.编辑框_添加的内容->toPlainText(), "旧的内容");
    // Opening the editor empties the handover once it has taken the text.
    EXPECT_EQ(state.content_handover, "");
    EXPECT_EQ(units.编辑框_图片地址->toPlainText(), example);
    EXPECT_EQ(text_colour(units.编辑框_图片地址), grey);
    EXPECT_TRUE(state.picture_example_shown);
}

TEST_F(ContentEditor, ThePlaceholderFollowsTheFocusOfTheAddressBox) {
    app::content_editor_window editor(state, "img.example", nullptr);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QApplication::setActiveWindow(&editor);  // no window manager under the test display
    auto& units = editor.units();
    auto* address = units.编辑框_图片地址;
    EXPECT_FALSE(address->hasFocus());  // shown with the example still there
    EXPECT_EQ(address->toPlainText(), example);

    address->setFocus();  // clicking into it
    EXPECT_EQ(address->toPlainText(), "");
    EXPECT_EQ(text_colour(address), QColor(Qt::black));
    EXPECT_FALSE(state.picture_example_shown);

    units.编辑框_宽度->setFocus();  // left empty: the example comes back
    EXPECT_EQ(address->toPlainText(), example);
    EXPECT_EQ(text_colour(address), grey);
    EXPECT_TRUE(state.picture_example_shown);

    address->setFocus();
    QTest::keyClicks(address, "http://a/b.jpg");
    units.编辑框_宽度->setFocus();  // left with text: kept, black
    EXPECT_EQ(address->toPlainText(), "http://a/b.jpg");
    EXPECT_EQ(text_colour(address), QColor(Qt::black));

    // Button 4 brings the example back even over a typed address, and focusing the box clears it
    // again.
    units.按钮4->click();  // "清空例子" over a typed address
    EXPECT_EQ(address->toPlainText(), example);
    EXPECT_EQ(text_colour(address), grey);
    address->setFocus();
    EXPECT_EQ(address->toPlainText(), "");
}

TEST_F(ContentEditor, InsertsThePictureTagOfSevenPieces) {
    app::content_editor_window editor(state, "img.example", nullptr);
    auto& units = editor.units();
    const QString tag_of_example = "<BR><BR><IMG class=BDE_Image src=\"" + example +
                                   "\" width= height= pic_type=\"\"><BR><BR>";
    // With the example shown, the whole example becomes src, and the empty width and height boxes
    // give "width= height=".
    units.按钮3->click();  // the placeholder is shown: its whole text is the address
    EXPECT_EQ(units.编辑框_添加的内容->toPlainText(), tag_of_example);

    units.按钮2->click();  // "清空内容"
    EXPECT_EQ(units.编辑框_添加的内容->toPlainText(), "");

    units.编辑框_添加的内容->setPlainText("文字");
    units.编辑框_图片地址->setPlainText("http://h/p.jpg");
    units.编辑框_宽度->setText("500");
    units.编辑框_高度->setText("300");
    units.按钮3->click();
    // Each click appends one more tag after the existing text, and the address and size boxes keep
    // their values.
    units.按钮3->click();
    const QString tag =
        "<BR><BR><IMG class=BDE_Image src=\"http://h/p.jpg\" width=500 height=300 "
        "pic_type=\"\"><BR><BR>";
    EXPECT_EQ(units.编辑框_添加的内容->toPlainText(), "文字" + tag + tag);
    EXPECT_EQ(units.编辑框_图片地址->toPlainText(), "http://h/p.jpg");
    EXPECT_EQ(units.编辑框_宽度->text(), "500");
}

TEST_F(ContentEditor, WidthAndHeightTakeOnlyTypedDigitsAndMinus) {
    app::content_editor_window editor(state, "img.example", nullptr);
    editor.show();
    auto* width = editor.units().编辑框_宽度;
    width->setFocus();
    // The x is dropped and both minus signs are kept, whatever their position, so "-5x0-" becomes
    // "-50-".
    QTest::keyClicks(width, "-5x0-");
    EXPECT_EQ(width->text(), "-50-");
}

TEST_F(ContentEditor, CommitHandsTheTextBackAndCloses) {
    state.content_handover = "old";
    open_with([](app::content_editor_window& editor) {
        editor.units().编辑框_添加的内容->setPlainText("新\n文字");
        editor.units().按钮1->click();
    });
    EXPECT_EQ(app::from_gbk(state.content_handover), "新\n文字");
}

TEST_F(ContentEditor, ClosingWithoutCommitOrWithAnEmptyBoxHandsBackNothing) {
    state.content_handover = "old";
    open_with([](app::content_editor_window& editor) { editor.close(); });
    EXPECT_EQ(state.content_handover, "");

    state.content_handover = "old";
    open_with([](app::content_editor_window& editor) { QTest::keyClick(&editor, Qt::Key_Escape); });
    EXPECT_EQ(state.content_handover, "");

    state.content_handover = "old";
    open_with([](app::content_editor_window& editor) {
        // Button 2 empties the content box first, so the commit that follows hands back nothing.
        editor.units().按钮2->click();
        editor.units().按钮1->click();
    });
    EXPECT_EQ(state.content_handover, "");
}

}  // namespace
