/*
 * Keeps the list of reply texts, each item holding its text twice: shown as a QString and stored
 * as the original GBK bytes under Qt::UserRole, and every read takes the bytes, so a text comes
 * back byte for byte. Adding and editing go through the editor opener, passing text in and out
 * through the state's content_handover, which each closing callback clears so nothing carries into
 * the next opening. The pick functions hand a fresh copy of every item to the forum layer.
 */
#include "app/content_list.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>

#include <utility>

#include "app/gbk_text.h"
#include "app/message_boxes.h"
#include "app/module_state.h"

namespace app {
namespace {

// The item's own bytes, so that a text survives the list unchanged.
constexpr int gbk_role = Qt::UserRole;

std::string text_of(const QListWidgetItem& item) {
    return item.data(gbk_role).toByteArray().toStdString();
}

void set_text_of(QListWidgetItem& item, const std::string& text) {
    item.setText(from_gbk(text));
    item.setData(gbk_role, QByteArray::fromStdString(text));
}

}  // namespace

std::vector<std::string> content_items(const QListWidget& list) {
    std::vector<std::string> items;
    // count() is never negative, so the cast keeps the value.
    items.reserve(static_cast<std::size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i) {
        items.push_back(text_of(*list.item(i)));
    }
    return items;
}

void insert_content_item(QListWidget& list, int index, const std::string& text) {
    auto* item = new QListWidgetItem;
    set_text_of(*item, text);
    list.insertItem(index, item);
}

void set_content_items(QListWidget& list, const std::vector<std::string>& items) {
    list.clear();
    for (const auto& text : items) {
        // Inserting at count() appends, so the list keeps the vector's order.
        insert_content_item(list, list.count(), text);
    }
}

content_list::content_list(QListWidget* list, QMenu* popup, module_state& state,
                           editor_opener open_editor)
    : list_(list), popup_(popup), state_(state), open_editor_(std::move(open_editor)) {}

void content_list::show_content_menu(const QPoint& pointer) {
    // QMenu::popup takes global coordinates, so pointer must already be mapped to the screen.
    popup_->popup(pointer + QPoint(3, 3));
}

void content_list::add_content_item() {
    // The new text goes to the top, row 0; an empty handover, as after closing without a commit,
    // adds nothing.
    open_editor_([this] {
        if (!state_.content_handover.empty()) {
            insert_content_item(*list_, 0, state_.content_handover);
        }
        state_.content_handover.clear();
    });
}

void content_list::edit_content_item() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // Only the first selected item counts; -1 when nothing is selected.
    const int row = selected.isEmpty() ? -1 : list_->row(selected.front());
    if (row >= 0) {
        state_.content_handover = text_of(*list_->item(row));
    }
    // With nothing selected the editor opens only if the handover already holds text, and the
    // result is then dropped because row is -1.
    if (state_.content_handover.empty()) {
        return;
    }
    open_editor_([this, row] {
        // The list can change while the editor is open, so a row past the end is skipped.
        if (!state_.content_handover.empty() && row >= 0 && row < list_->count()) {
            set_text_of(*list_->item(row), state_.content_handover);
        }
        state_.content_handover.clear();
    });
}

void content_list::cut_content_item() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    QListWidgetItem* item = list_->takeItem(list_->row(selected.front()));
    // The view would select a neighbour, which the next command would then act on.
    list_->setCurrentItem(nullptr);
    const std::string text = text_of(*item);
    delete item;
    // The bytes are copied out before the item is deleted; the clipboard gets the converted text.
    QGuiApplication::clipboard()->setText(from_gbk(text));
}

void content_list::clear_content_list() {
    if (message_boxes::ask(QStringLiteral("此操作将会清空全部，是否继续？"))) {
        list_->clear();
    }
}

// A fresh copy of every item is taken on each pick, so changes to the list count at once.
std::string content_list::pick_random_content() {
    return forum::pick_random_content(content_items(*list_), randomizer_);
}

std::string content_list::pick_next_content() {
    return forum::pick_next_content(content_items(*list_), state_.content_order_a,
                                    state_.content_order_b);
}

}  // namespace app
