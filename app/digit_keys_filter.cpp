/*
 * Filters key presses and input-method commits on an edit box, so that typed text keeps only
 * digits, '-' and control characters. install_on attaches a filter parented to the box, and
 * eventFilter swallows any event whose text fails only_digits.
 */
#include "app/digit_keys_filter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

namespace app {
namespace {

// Empty text passes, because all_of over no characters is true, so arrow keys reach the box;
// Backspace's control character passes too.
bool only_digits(const QString& typed) {
    return std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
               c.category() == QChar::Other_Control;
    });
}

}  // namespace

void digit_keys_filter::install_on(QObject* box) {
    box->installEventFilter(new digit_keys_filter(box));
}

bool digit_keys_filter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts such as paste (Ctrl+V) type no character and pass.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !only_digits(key->text())) {
            return true;
        }
    } else if (event->type() == QEvent::InputMethod) {
        if (!only_digits(static_cast<QInputMethodEvent*>(event)->commitString())) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
