#pragma once
// The signature units of the main window: ticking the check box loads the user's signature list
// into the combo box and asks whether signatures are drawn at random; choosing a name selects its
// signature; unticking switches signatures off.

#include <string>

class QCheckBox;
class QComboBox;

namespace app {

struct module_state;

class signature_handlers {
  public:
    // `forum_host` and `sign_list_key` (the query key t) are GBK settings.
    signature_handlers(QCheckBox* use, QComboBox* names, module_state& state,
                       std::string forum_host, std::string sign_list_key);

    // The check box was clicked: acts on its state after the click. A click while a tick loads
    // the list is undone, so that the load and what it shows stay in force.
    void toggle_signature_use();
    // A name of the combo box was chosen.
    void select_signature();

  private:
    void load_signature_list();

    QCheckBox* use_;    // 选择框_是否使用签名
    QComboBox* names_;  // 组合框_贴吧签名
    module_state& state_;
    std::string forum_host_;
    std::string sign_list_key_;
    bool loading_ = false;
};

}  // namespace app
