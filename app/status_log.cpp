#include "app/status_log.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

#include "app/gbk_text.h"

namespace app {
namespace {

const QString log_face = QStringLiteral("宋体");

QTextCharFormat line_format(std::uint32_t colour, int size) {
    QTextCharFormat format;
    format.setFontFamilies({log_face});
    format.setFontPointSize(size);
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    if (colour == automatic_colour) {
        format.clearForeground();
    } else {
        format.setForeground(QColor(static_cast<int>(colour & 0xFF),
                                    static_cast<int>((colour >> 8) & 0xFF),
                                    static_cast<int>((colour >> 16) & 0xFF)));
    }
    return format;
}

// The callers end their lines with CR LF; a rich text unit keeps one paragraph end for it.
QString with_paragraph_ends(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Laying out a long text holds the window for as long as it takes (a megabyte: about a minute),
// and a text from the forum's answer may be any length; every line of the program's own is far
// shorter than this.
constexpr qsizetype longest_entry = 500;
const QString cut_mark = QStringLiteral("……");

// A text longer than the bound keeps its beginning and its end, with the line end that lets the
// next entry start a line of its own, around the mark. (A text from GBK holds no surrogate pair
// that a cut could split.)
QString bounded(const QString& text) {
    if (text.size() <= longest_entry) {
        return text;
    }
    return text.first(longest_entry / 2) + cut_mark + text.last(longest_entry / 2);
}

}  // namespace

status_log::status_log(QTextEdit* unit) : unit_(unit) {
    install_font_fallbacks();
    unit_->setUndoRedoEnabled(false);  // the log keeps no history of its own
    QPalette palette = unit_->palette();
    palette.setColor(QPalette::Base, Qt::black);
    unit_->setPalette(palette);
}

void status_log::log_message(std::uint32_t colour, std::string_view text, bool time_stamp,
                             int size) {
    const QTextCharFormat format = line_format(colour, size);
    QTextCursor cursor(unit_->document());
    cursor.movePosition(QTextCursor::End);
    const std::string prefix =
        time_stamp
            ? "[" + format_date_time(QDateTime::currentDateTime(), "yyyy/MM/dd HH:mm:ss") + "]  "
            : std::string();
    cursor.insertText(from_gbk(prefix) + bounded(with_paragraph_ends(from_gbk(text))), format);
    if (line_count() >= line_limit) {
        unit_->clear();
    }
    unit_->document()->documentLayout()->documentSize();  // lays out the rest, sizing the bar
    unit_->moveCursor(QTextCursor::End);
    unit_->verticalScrollBar()->setValue(unit_->verticalScrollBar()->maximum());
}

int status_log::line_count() const {
    QTextDocument* document = unit_->document();
    document->documentLayout()->documentSize();  // finishes the layout, so every line is known
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 0);
    }
    return lines;
}

std::string format_date_time(const QDateTime& date_time, std::string_view picture) {
    const QString pattern =
        picture.empty() ? QStringLiteral("yyyy/MM/dd HH:mm:ss") : from_gbk(picture);
    return to_gbk(date_time.toString(pattern));
}

void install_font_fallbacks() {
    static const bool installed = [] {
        QFont::insertSubstitutions(
            log_face, {QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                       QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
        return true;
    }();
    (void)installed;
}

}  // namespace app
