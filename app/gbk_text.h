#pragma once
// The one crossing between the GBK texts of the program's state and Qt's strings.

#include <QString>

#include <string>
#include <string_view>

namespace app {

QString from_gbk(std::string_view text);
std::string to_gbk(const QString& text);

}  // namespace app
