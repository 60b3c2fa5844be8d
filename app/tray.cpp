#include "app/tray.h"

#include <QWidget>

// Resources of a static library are registered by hand, from the global namespace.
static void register_resources() {
    Q_INIT_RESOURCE(velkora);
}

namespace app {

QIcon program_icon() {
    static const bool registered = (register_resources(), true);
    (void)registered;
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        icon.addFile(QStringLiteral(":/velkora/icon_%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

tray_handlers::tray_handlers(QWidget* window) : window_(window) {}

void tray_handlers::hide_to_tray_when_minimized() {
    if (!window_->isMinimized() || !tray_available_()) {
        return;
    }
    icon_.setIcon(program_icon());
    icon_.setToolTip(QStringLiteral("Dovrin抢楼"));
    icon_.show();
    window_->hide();
}

void tray_handlers::minimize_to_tray() {
    window_->setWindowState(Qt::WindowMinimized);
}

void tray_handlers::restore_from_tray(int /*operation*/) {
    window_->show();
}

void tray_handlers::remove() {
    icon_.hide();
}

int tray_handlers::operation_of(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return 1;
        case QSystemTrayIcon::DoubleClick:
            return 2;
        case QSystemTrayIcon::Context:
            return 3;
        default:
            return 0;
    }
}

}  // namespace app
