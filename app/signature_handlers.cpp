#include "app/signature_handlers.h"

#include <QCheckBox>
#include <QComboBox>

#include <utility>

#include "app/gbk_text.h"
#include "app/module_state.h"
#include "forum/signatures.h"
#include "platform/http_request.h"

namespace app {

signature_handlers::signature_handlers(QCheckBox* use, QComboBox* names, module_state& state,
                                       std::string forum_host, std::string sign_list_key)
    : use_(use),
      names_(names),
      state_(state),
      forum_host_(std::move(forum_host)),
      sign_list_key_(std::move(sign_list_key)) {}

void signature_handlers::toggle_signature_use() {
    // The request lets events through, so a click can come during the load. It is undone rather
    // than prevented: a disabled box would hand the keyboard focus, and the keys typed for it, on
    // to the next unit.
    if (loading_) {
        use_->setChecked(true);
        return;
    }
    if (use_->isChecked()) {
        loading_ = true;
        load_signature_list();
        loading_ = false;
        names_->setEnabled(true);
        use_->setText(QStringLiteral("关闭签名"));
        return;
    }
    names_->setEnabled(false);
    names_->clear();
    use_->setText(QStringLiteral("使用签名"));
    forum::stop_signature_use(state_);
}

void signature_handlers::load_signature_list() {
    const forum::signature_box box =
        forum::load_signature_list(state_, forum_host_, sign_list_key_);
    names_->clear();
    for (const std::string& name : box.names) {
        names_->addItem(from_gbk(name));
    }
    names_->setCurrentIndex(-1);  // nothing is chosen until the user chooses
    // The main window closed during the load: the program is ending and asks nothing more.
    if (!platform::requests_stopped()) {
        forum::ask_random_signature_use(state_);
    }
}

void signature_handlers::select_signature() {
    forum::select_signature(state_, names_->currentIndex());
}

}  // namespace app
