#pragma once
// The reply-content list: the commands of its pop-up menu and the two picks that hand a reply text
// to the watcher. The list box holds the items themselves; each item keeps its GBK text.

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

#include "forum/content_picking.h"

class QListWidget;
class QMenu;

namespace app {

struct module_state;

// The items of a list box from the top, and filling one.
std::vector<std::string> content_items(const QListWidget& list);
void insert_content_item(QListWidget& list, int index, const std::string& text);
void set_content_items(QListWidget& list, const std::vector<std::string>& items);

class content_list {
  public:
    // Opens the editor and returns at once; the editor runs its argument once it has closed.
    using editor_opener = std::function<void(std::function<void()> closed)>;

    content_list(QListWidget* list, QMenu* popup, module_state& state, editor_opener open_editor);

    // The pop-up menu, 3 pixels right of and below the pointer at `pointer` (global).
    void show_content_menu(const QPoint& pointer);
    void ignore_right_button_down() {}

    // Adding and editing change the list once the editor has closed; the commands act on the
    // item selected with the left button, and leave none selected when they remove items.
    void add_content_item();
    void edit_content_item();
    void cut_content_item();
    void clear_content_list();

    std::string pick_random_content();
    std::string pick_next_content();

  private:
    QListWidget* list_;
    QMenu* popup_;
    module_state& state_;
    editor_opener open_editor_;
    forum::content_randomizer randomizer_;
};

}  // namespace app
