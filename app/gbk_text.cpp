/*
 * Converts between GBK byte strings and QString by going through UTF-8 with the web code-page
 * helpers, in both directions.
 */
#include "app/gbk_text.h"

#include "web/code_pages.h"

namespace app {

QString from_gbk(std::string_view text) {
    const std::string utf8 = web::gbk_to_utf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_gbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return web::utf8_text_to_gbk(std::string_view(utf8.constData(), utf8.size()));
}

}  // namespace app
