#pragma once
// Opening an address in the default browser.

#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace app {

// Opens `address` (GBK); an empty address opens nothing and a failure is not reported.
void open_in_browser(std::string_view address);

// For tests: receives the addresses instead of the browser; an empty opener restores the browser.
void set_browser_opener(std::function<void(const QString&)> opener);

}  // namespace app
