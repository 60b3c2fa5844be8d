#pragma once
// Lets only digits, "-" and control characters be typed into an edit box; pasted text passes.

#include <QObject>

namespace app {

class digit_keys_filter : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Installs a filter owned by `box` on it.
    static void install_on(QObject* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace app
