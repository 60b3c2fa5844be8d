/*
 * Opens GBK addresses in the browser through QDesktopServices, unless tests have set a replacement
 * opener, which then receives the converted text instead.
 */
#include "app/shell.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

#include "app/gbk_text.h"

namespace app {
namespace {

// A function-local static, so the opener exists before its first use.
std::function<void(const QString&)>& opener() {
    static std::function<void(const QString&)> instance;
    return instance;
}

}  // namespace

void open_in_browser(std::string_view address) {
    if (address.empty()) {
        return;
    }
    const QString text = from_gbk(address);
    if (opener()) {
        opener()(text);
    } else {
        QDesktopServices::openUrl(QUrl::fromUserInput(text));
    }
}

void set_browser_opener(std::function<void(const QString&)> replacement) {
    opener() = std::move(replacement);
}

}  // namespace app
