#pragma once
// The main window's caption after a sign-in as another account: "登录账号：" and the name that the
// account centre shows. The account centre is asked on a thread of its own, so that a pass under
// way never waits for it, and the caption takes the answer of the latest refresh only.

#include <memory>
#include <string>

class QWidget;

namespace app {

class account_caption {
  public:
    // `account_host` is the GBK setting.
    account_caption(QWidget& window, std::string account_host);
    // Answers still to come are dropped.
    ~account_caption();
    account_caption(const account_caption&) = delete;
    account_caption& operator=(const account_caption&) = delete;

    // Asks the account centre and returns at once; its answer becomes the caption unless a later
    // refresh has been asked for meanwhile.
    void refresh();

  private:
    struct shared;
    QWidget& window_;
    std::string account_host_;
    std::shared_ptr<shared> shared_;
};

}  // namespace app
