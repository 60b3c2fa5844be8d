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
    // `open_editor` opens the editor modally and returns when it has closed.
    content_list(QListWidget* list, QMenu* popup, module_state& state,
                 std::function<void()> open_editor);

    // The pop-up menu, 3 pixels right of and below the pointer at `pointer` (global).
    void show_content_menu(const QPoint& pointer);
    void ignore_right_button_down() {}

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
    std::function<void()> open_editor_;
    forum::content_randomizer randomizer_;
};

}  // namespace app
