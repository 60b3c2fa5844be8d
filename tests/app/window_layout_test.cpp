// Every unit of the two windows with its kind, caption, rectangle, parent and starting state.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include "app/content_editor_window.h"
#include "app_fixture.h"
#include "ui_content_editor_window.h"

namespace {

struct unit_row {
    const char* name;
    const char* kind;
    const char* caption;  // text, title, or nullptr where the unit has none to compare
    QRect rect;
    const char* parent;  // a group box, or nullptr for the window's client area
    bool enabled = true;
};

QString caption_of(QWidget* unit) {
    if (auto* b = qobject_cast<QAbstractButton*>(unit)) {
        return b->text();
    }
    if (auto* l = qobject_cast<QLabel*>(unit)) {
        return l->text();
    }
    if (auto* e = qobject_cast<QLineEdit*>(unit)) {
        return e->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(unit)) {
        return g->title();
    }
    if (auto* t = qobject_cast<QPlainTextEdit*>(unit)) {
        return t->toPlainText();
    }
    if (auto* t = qobject_cast<QTextEdit*>(unit)) {
        return t->toPlainText();
    }
    return {};
}

void check_units(QWidget* window, QWidget* client, const std::vector<unit_row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* unit = window->findChild<QWidget*>(QString::fromUtf8(row.name));
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(unit->inherits(row.kind)) << unit->metaObject()->className();
        if (row.caption) {
            EXPECT_EQ(caption_of(unit), QString::fromUtf8(row.caption));
        }
        EXPECT_EQ(unit->geometry(), row.rect);
        QWidget* expected_parent =
            row.parent ? window->findChild<QWidget*>(QString::fromUtf8(row.parent)) : client;
        EXPECT_EQ(unit->parentWidget(), expected_parent);
        EXPECT_EQ(unit->isEnabled(), row.enabled);
        EXPECT_FALSE(unit->isHidden());
    }
}

using velkora_test::app_fixture;
using WindowLayout = app_fixture;

TEST_F(WindowLayout, MainWindowHoldsEveryUnitInPlace) {
    auto& window = make_window();
    const std::vector<unit_row> rows = {
        {"选择框1", "QCheckBox", "干扰码", {312, 424, 80, 24}, nullptr},
        {"标签1", "QLabel", "", {16, 17, 264, 16}, "分组框1"},
        {"分组框1", "QGroupBox", "信息查看", {304, 360, 296, 42}, nullptr},
        {"编辑框_要抢的贴吧", "QLineEdit", "", {97, 15, 175, 20}, "分组框3"},
        {"标签_要抢的贴吧", "QLabel", "要抢的贴吧", {20, 14, 72, 24}, "分组框3"},
        {"超级链接框1", "QLabel", nullptr, {8, 57, 272, 17}, "分组框5"},
        {"按钮_打开帖子", "QPushButton", "进入帖子", {193, 18, 74, 27}, "分组框5"},
        {"编辑框_帖子ID", "QLineEdit", "", {59, 21, 118, 21}, "分组框5"},
        {"标签_贴号", "QLabel", "贴号：", {19, 23, 38, 18}, "分组框5"},
        {"分组框5", "QGroupBox", "工具", {8, 322, 288, 80}, nullptr},
        {"选择框_是否使用签名", "QCheckBox", "使用签名", {210, 16, 70, 24}, "分组框2"},
        {"组合框_贴吧签名", "QComboBox", nullptr, {175, 87, 96, 20}, "分组框3", false},
        {"超级编辑框_信息输出", "QTextEdit", "", {306, 23, 286, 321}, nullptr},
        {"分组框4", "QGroupBox", "信息输出", {300, 8, 297, 344}, nullptr},
        {"标签_楼", "QLabel", "楼", {144, 277, 16, 25}, nullptr},
        {"手动发布", "QPushButton", "手动抢一下", {22, 235, 75, 27}, nullptr},
        {"标签_时间", "QLabel", "时间：", {104, 236, 34, 25}, nullptr},
        {"编辑框_间隔时间", "QLineEdit", "15000", {142, 239, 56, 19}, nullptr},
        {"自动发帖", "QPushButton", "自动发帖", {207, 236, 74, 27}, nullptr},
        {"标签_提醒", "QLabel", "一秒=1000", {141, 262, 56, 15}, nullptr},
        {"标签_你要抢的是", "QLabel", "你要抢的是：", {25, 277, 71, 25}, nullptr},
        {"编辑框_楼层", "QLineEdit", "1", {97, 281, 40, 18}, nullptr},
        {"分组框3", "QGroupBox", "设置", {8, 192, 288, 123}, nullptr},
        {"单选框_顺序发布内容", "QRadioButton", "顺序发布内容", {120, 29, 92, 12}, nullptr},
        {"单选框_随机发布内容", "QRadioButton", "随机发布内容", {20, 29, 92, 14}, nullptr},
        {"列表框_内容框", "QListWidget", nullptr, {14, 48, 275, 129}, nullptr},
        {"分组框2", "QGroupBox", "发布内容", {8, 8, 288, 177}, nullptr},
    };
    check_units(&window, window.centralWidget(), rows);

    auto& units = window.units();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(window.windowTitle(), "Velkora");
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(units.单选框_顺序发布内容->isChecked());
    EXPECT_FALSE(units.单选框_随机发布内容->isChecked());
    EXPECT_FALSE(units.选择框1->isChecked());
    EXPECT_FALSE(units.选择框_是否使用签名->isChecked());
    EXPECT_EQ(units.编辑框_间隔时间->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(units.编辑框_楼层->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(units.组合框_贴吧签名->isEditable());
    EXPECT_EQ(units.列表框_内容框->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(units.列表框_内容框->isSortingEnabled());
    EXPECT_EQ(units.列表框_内容框->count(), 0);

    auto* log = units.超级编辑框_信息输出;
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(log->lineWrapMode(), QTextEdit::WidgetWidth);

    EXPECT_FALSE(window.clock().isActive());
    EXPECT_EQ(window.clock().interval(), 0);
    EXPECT_EQ(window.clock().objectName(), "时钟1");
}

TEST_F(WindowLayout, MainWindowMenusAndTheHiddenPopUp) {
    auto& window = make_window();
    auto& units = window.units();
    const QList<QAction*> bar = window.menuBar()->actions();
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar.front()->menu(), units.菜单);
    EXPECT_EQ(units.菜单->title(), "菜单");

    auto captions = [](QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions()) {
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return out;
    };
    EXPECT_EQ(captions(units.菜单), (QStringList{"登录另外ID", "查看错误代码", "最小化到托盘"}));
    EXPECT_EQ(captions(units.内容编辑),
              (QStringList{"添加内容", "编辑此项", "删除此项", "-", "清除全部"}));
    for (QAction* action : units.内容编辑->actions()) {
        if (!action->isSeparator()) {
            EXPECT_EQ(action->objectName(), action->text());
        }
    }
}

TEST_F(WindowLayout, EditorWindowHoldsEveryUnitInPlace) {
    app::content_editor_window editor(state, "img.example", nullptr);
    const std::vector<unit_row> rows = {
        {"按钮4", "QPushButton", "清空例子", {296, 57, 80, 24}, "分组框2"},
        {"按钮3", "QPushButton", "插入到内容", {192, 57, 80, 24}, "分组框2"},
        {"编辑框_高度", "QLineEdit", "", {123, 57, 40, 18}, "分组框2"},
        {"标签2", "QLabel", "高度", {93, 58, 26, 16}, "分组框2"},
        {"编辑框_宽度", "QLineEdit", "", {44, 57, 40, 18}, "分组框2"},
        {"标签1", "QLabel", "宽度", {14, 57, 26, 16}, "分组框2"},
        {"编辑框_图片地址", "QPlainTextEdit", nullptr, {11, 18, 400, 31}, "分组框2"},
        {"分组框2", "QGroupBox", "图片内容", {8, 111, 424, 89}, nullptr},
        {"按钮2", "QPushButton", "清空内容", {330, 67, 80, 24}, nullptr},
        {"编辑框_添加的内容", "QPlainTextEdit", "", {8, 16, 296, 72}, "分组框1"},
        {"按钮1", "QPushButton", "加入内容", {320, 24, 80, 24}, "分组框1"},
        {"分组框1", "QGroupBox", "要加入内容", {8, 8, 424, 100}, nullptr},
    };
    check_units(&editor, &editor, rows);

    auto& units = editor.units();
    EXPECT_TRUE(editor.windowTitle().isEmpty());
    EXPECT_EQ(editor.minimumSize(), editor.maximumSize());  // a fixed border
    EXPECT_FALSE(editor.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(editor.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(units.编辑框_图片地址->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(units.编辑框_图片地址->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(units.编辑框_添加的内容->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(units.编辑框_宽度->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(units.编辑框_高度->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

}  // namespace
