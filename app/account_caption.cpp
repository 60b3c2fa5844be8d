#include "app/account_caption.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/gbk_text.h"
#include "forum/login_state.h"
#include "web/http_fetch_text.h"

namespace app {

// What the asking threads share with the window's side, which may be gone before they end.
struct account_caption::shared {
    std::mutex mutex;
    bool window_alive = true;  // under `mutex`: answers may still be handed to the UI thread
    std::uint64_t latest = 0;  // the UI thread's own: the number of the latest refresh
};

account_caption::account_caption(QWidget& window, std::string account_host)
    : window_(window),
      account_host_(std::move(account_host)),
      shared_(std::make_shared<shared>()) {}

account_caption::~account_caption() {
    std::lock_guard lock(shared_->mutex);
    shared_->window_alive = false;
}

void account_caption::refresh() {
    const std::uint64_t number = ++shared_->latest;
    // On the UI thread once the answer is in; only the latest refresh writes the caption.
    auto show = [state = shared_, number, window = QPointer<QWidget>(&window_)](std::string name) {
        if (window && number == state->latest) {
            window->setWindowTitle(QStringLiteral("登录账号：") + from_gbk(name));
        }
    };
    try {
        std::thread([state = shared_, address = forum::account_centre_address(account_host_),
                     show]() mutable {
            std::string name = forum::read_account_name(web::http_fetch_text(address));
            std::lock_guard lock(state->mutex);
            if (state->window_alive) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [show = std::move(show), name = std::move(name)] { show(name); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error&) {
        show({});  // no thread to ask with: the account centre is out of reach
    }
}

}  // namespace app
