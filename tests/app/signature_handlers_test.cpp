// The signature units of the shown main window against the local forum service: ticking loads the
// list and asks about random use, choosing a name selects its id, unticking switches it off.
// Before any Qt header: Qt's macro `until_stopped` would hide a name of the service's header.
#include "tests/support/fake_forum.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "forum_fixture.h"
#include "tests/support/private_data_home.h"

namespace {

const auto& data_home = velkora_test::use_private_data_home();

using velkora_test::fake_forum;
using velkora_test::forum_endpoint;
using velkora_test::forum_signature;
using Signatures = velkora_test::forum_fixture;
using namespace std::chrono_literals;

const std::vector<forum_signature> seven = {
    {"3101", "默认签名"}, {"3102", "第二个"}, {"3103", "Velkora 3"}, {"3104", "四"},
    {"3105", "五"},       {"3106", "六"},     {"3107", "七"},
};

// Ticks or unticks the check box by a click; a tick is answered with `answer`.
void click_use(app::main_window& window, int answer = app::box::id_no) {
    if (!window.units().选择框_是否使用签名->isChecked()) {
        app::message_boxes::setNextAnswer(answer);
    }
    QTest::mouseClick(window.units().选择框_是否使用签名, Qt::LeftButton);
}

// The user chooses the name at `position` in the combo box.
void choose(app::main_window& window, int position) {
    QComboBox* names = window.units().组合框_贴吧签名;
    names->setCurrentIndex(position);
    emit names->activated(position);
}

QStringList names_of(const QComboBox* box) {
    QStringList names;
    for (int i = 0; i < box->count(); ++i) {
        names << box->itemText(i);
    }
    return names;
}

TEST_F(Signatures, TickingLoadsTheNamesInOrderAndAsksAboutRandomUse) {
    forum.set_signatures({{"3101", "默认签名"}, {"3102", "Velkora 测试"}, {"3103", "第三个"}});
    ASSERT_TRUE(platform::write_profile_string(settings_file(), "site", "sign_list_t", "ab123cd"));
    auto& window = open_window();
    auto& units = window.units();
    click_use(window, app::box::id_no);

    EXPECT_EQ(requested_targets(), std::vector<std::string>{"/f/user/sign_list?t=ab123cd"});
    const auto boxes = app::message_boxes::takeRequests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "是否随机使用签名？");
    EXPECT_EQ(boxes[0].title, "提醒");
    EXPECT_EQ(boxes[0].style, app::box::yes_no);  // no icon
    EXPECT_EQ(names_of(units.组合框_贴吧签名),
              (QStringList{"默认签名", "Velkora 测试", "第三个"}));  // \u escapes decoded
    EXPECT_EQ(units.组合框_贴吧签名->currentIndex(), -1);
    EXPECT_TRUE(units.组合框_贴吧签名->isEnabled());
    EXPECT_EQ(units.选择框_是否使用签名->text(), "关闭签名");
    EXPECT_EQ(state.signature_ids, (std::vector<std::string>{"3101", "3102", "3103"}));
    EXPECT_EQ(state.signature_id, "");
    EXPECT_EQ(state.random_signature_count, 0);

    choose(window, 1);
    EXPECT_EQ(state.signature_id, "3102");
}

TEST_F(Signatures, EveryListedNameCanBeChosen) {
    forum.set_signatures(seven);
    auto& window = open_window();
    click_use(window);
    for (const int position : {5, 6, 0, 4}) {
        choose(window, position);
        EXPECT_EQ(state.signature_id, seven[static_cast<std::size_t>(position)].id);
    }
    state.signature_ids.resize(3);  // a name without an id keeps the choice
    choose(window, 5);
    EXPECT_EQ(state.signature_id, "3105");
}

TEST_F(Signatures, UntickingSwitchesSignaturesOffAndTickingAgainFetchesAnew) {
    forum.set_signatures(seven);
    forum.set_threads({{.id = "8001", .reply_count = "8"}});
    auto& window = open_window();
    auto& units = window.units();
    click_use(window, app::box::id_yes);
    choose(window, 2);
    click_use(window);  // untick

    EXPECT_FALSE(units.组合框_贴吧签名->isEnabled());
    EXPECT_EQ(units.组合框_贴吧签名->count(), 0);
    EXPECT_EQ(units.选择框_是否使用签名->text(), "使用签名");
    EXPECT_EQ(state.signature_id, "");
    EXPECT_EQ(state.random_signature_count, 0);
    EXPECT_EQ(state.signature_ids.size(), 7u);  // the loaded ids stay
    QTest::mouseClick(units.手动发布, Qt::LeftButton);
    ASSERT_EQ(forum.replies().size(), 1u);
    EXPECT_EQ(fake_forum::form_value(forum.replies().back().body, "sign_id"), "");

    forum.set_signatures({{"4001", "新的"}});
    app::message_boxes::takeRequests();
    click_use(window, app::box::id_no);
    EXPECT_EQ(app::message_boxes::takeRequests().size(), 1u);
    EXPECT_EQ(names_of(units.组合框_贴吧签名), QStringList{"新的"});
    EXPECT_EQ(state.signature_ids, std::vector<std::string>{"4001"});
}

TEST_F(Signatures, RandomUseDrawsOneOfTheIdsForEveryReply) {
    forum.set_signatures({{"3101", "一"}, {"3102", "二"}, {"3103", "三"}});
    forum.set_threads({{.id = "8001", .reply_count = "8"}});
    auto& window = open_window();
    click_use(window, app::box::id_yes);
    EXPECT_EQ(state.random_signature_count, 3);
    choose(window, 0);  // replaced before every reply all the same

    std::set<std::string> sent;
    for (int pass = 0; pass < 15; ++pass) {
        QTest::mouseClick(window.units().手动发布, Qt::LeftButton);
        sent.insert(fake_forum::form_value(forum.replies().back().body, "sign_id").value_or(""));
    }
    EXPECT_EQ(forum.replies().size(), 15u);
    EXPECT_GT(sent.size(), 1u);
    for (const auto& id : sent) {
        EXPECT_TRUE(id == "3101" || id == "3102" || id == "3103") << id;
    }
}

TEST_F(Signatures, ClicksWhileASlowListLoadsAreIgnored) {
    forum.set_signatures({{"3101", "一"}, {"3102", "二"}});
    forum.set_threads({{.id = "8001", .reply_count = "8"}});
    forum.set_behaviour(forum_endpoint::sign_list, {.delay = 1500ms});
    auto& window = open_window();
    auto& units = window.units();
    const auto sent_sign_id = [&] {
        QTest::mouseClick(units.手动发布, Qt::LeftButton);
        return fake_forum::form_value(forum.replies().back().body, "sign_id").value_or("?");
    };

    for (const int clicks : {1, 2}) {
        SCOPED_TRACE(clicks);
        forum.server().clear_requests();
        app::message_boxes::takeRequests();
        for (int i = 1; i <= clicks; ++i) {
            QTimer::singleShot(150 * i, &window, [&] { click_use(window, app::box::id_yes); });
        }
        click_use(window, app::box::id_yes);  // random use: every reply sends a signature

        EXPECT_EQ(requested_targets().size(), 1u);
        EXPECT_EQ(app::message_boxes::takeRequests().size(), 1u);
        EXPECT_TRUE(units.选择框_是否使用签名->isChecked());
        EXPECT_TRUE(units.选择框_是否使用签名->isEnabled());
        EXPECT_EQ(units.选择框_是否使用签名->text(), "关闭签名");
        EXPECT_TRUE(units.组合框_贴吧签名->isEnabled());
        EXPECT_EQ(names_of(units.组合框_贴吧签名), (QStringList{"一", "二"}));
        const std::string sent = sent_sign_id();
        EXPECT_TRUE(sent == "3101" || sent == "3102") << sent;

        click_use(window);  // an untick after the load switches everything off
        EXPECT_FALSE(units.选择框_是否使用签名->isChecked());
        EXPECT_EQ(units.选择框_是否使用签名->text(), "使用签名");
        EXPECT_FALSE(units.组合框_贴吧签名->isEnabled());
        EXPECT_EQ(units.组合框_贴吧签名->count(), 0);
        EXPECT_EQ(sent_sign_id(), "");
    }
}

// The bar name is the unit after the check box in the focus chain: where its keys would go if the
// box handed the focus on during the load.
TEST_F(Signatures, KeysTypedWhileTheListLoadsStayWithTheBox) {
    forum.set_signatures({{"3101", "一"}, {"3102", "二"}});
    forum.set_threads({{.id = "8001", .reply_count = "8"}});
    forum.set_behaviour(forum_endpoint::sign_list, {.delay = 1500ms});
    auto& window = open_window();
    auto& units = window.units();
    QCheckBox* use = units.选择框_是否使用签名;
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWindow* keyboard = window.windowHandle();  // keys go where the focus is, as typed

    const struct {
        const char* tick;
        std::function<void()> start;
    } ticks[] = {
        {"click", [&] { QTest::mouseClick(use, Qt::LeftButton); }},
        {"Space", [&] { QTest::keyClick(keyboard, Qt::Key_Space); }},
    };
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.tick);
        forum.server().clear_requests();
        app::message_boxes::takeRequests();
        use->setFocus();
        // The window's own focus: the display, shared with other tests, may activate another
        // program's window meanwhile.
        ASSERT_EQ(window.focusWidget(), use);

        // Once the forum holds the request: a second Space, letters and a click.
        bool typed = false;
        QString caption_while_typing;
        QTimer watch;
        watch.callOnTimeout([&] {
            if (typed || requested_targets().empty()) {
                return;
            }
            typed = true;
            caption_while_typing = use->text();
            QTest::keyClick(keyboard, Qt::Key_Space);
            QTest::keyClick(keyboard, 'X');
            QTest::keyClick(keyboard, 'Y');
            QTest::mouseClick(use, Qt::LeftButton);
        });
        watch.start(10);
        app::message_boxes::setNextAnswer(app::box::id_yes);
        tick.start();
        watch.stop();

        ASSERT_TRUE(typed);
        EXPECT_EQ(caption_while_typing, "使用签名");  // typed before the load ended
        EXPECT_EQ(units.编辑框_要抢的贴吧->text(), "编程");
        EXPECT_EQ(window.focusWidget(), use);
        EXPECT_EQ(requested_targets().size(), 1u);
        EXPECT_EQ(app::message_boxes::takeRequests().size(), 1u);
        EXPECT_TRUE(use->isChecked());
        EXPECT_TRUE(use->isEnabled());
        EXPECT_EQ(use->text(), "关闭签名");
        EXPECT_TRUE(units.组合框_贴吧签名->isEnabled());
        EXPECT_EQ(names_of(units.组合框_贴吧签名), (QStringList{"一", "二"}));
        EXPECT_EQ(state.random_signature_count, 2);
        QTest::mouseClick(units.手动发布, Qt::LeftButton);
        ASSERT_FALSE(forum.replies().empty());
        const auto sent = fake_forum::form_value(forum.replies().back().body, "sign_id");
        EXPECT_TRUE(sent == "3101" || sent == "3102") << sent.value_or("none");

        click_use(window);  // off again for the next case
        EXPECT_FALSE(use->isChecked());
        EXPECT_EQ(units.组合框_贴吧签名->count(), 0);
    }
}

// Closed during a slow load, the window's tick gives up at once and asks nothing any more: the
// program is ending.
TEST_F(Signatures, ClosingTheWindowDuringALoadEndsItWithoutAQuestion) {
    forum.set_signatures(seven);
    forum.set_behaviour(forum_endpoint::sign_list, {.delay = 3000ms});
    auto& window = open_window();
    QElapsedTimer since_close;
    QTimer::singleShot(300, &window, [&] {
        since_close.start();
        window.close();
    });
    click_use(window, app::box::id_yes);

    EXPECT_TRUE(since_close.isValid());
    EXPECT_LT(since_close.elapsed(), 1000);
    const auto asked = app::message_boxes::takeRequests();
    EXPECT_TRUE(asked.empty());
    if (asked.empty()) {
        app::message_boxes::ask({});  // takes the answer left for the question
        app::message_boxes::takeRequests();
    }
}

TEST_F(Signatures, AFailedListLeavesTheBoxEmptyButTickedAndStillAsks) {
    forum.set_signatures(seven);
    forum.set_behaviour(forum_endpoint::sign_list, {.wrong = true});
    auto& window = open_window();
    auto& units = window.units();
    click_use(window, app::box::id_yes);

    EXPECT_EQ(app::message_boxes::takeRequests().size(), 1u);
    EXPECT_EQ(units.组合框_贴吧签名->count(), 0);
    EXPECT_TRUE(units.组合框_贴吧签名->isEnabled());
    EXPECT_TRUE(units.选择框_是否使用签名->isChecked());
    EXPECT_EQ(units.选择框_是否使用签名->text(), "关闭签名");
    EXPECT_TRUE(state.signature_ids.empty());
    EXPECT_EQ(state.random_signature_count, 0);
}

}  // namespace
