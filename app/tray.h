#pragma once
// The tray icon that stands in for the main window while it is minimised.

#include <QIcon>
#include <QSystemTrayIcon>

#include <functional>

class QWidget;

namespace app {

// The program's own icon, in its four sizes.
QIcon program_icon();

class tray_handlers {
  public:
    explicit tray_handlers(QWidget* window);

    // Puts the window into the tray when it is minimised; does nothing otherwise. A desktop
    // without a tray keeps the window minimised on the task bar, where the user can reach it.
    void hide_to_tray_when_minimized();
    // Minimises the window, which puts it into the tray.
    void minimize_to_tray();
    // Shows the window again, keeping its state; the tray operation is not used.
    void restore_from_tray(int operation);
    // Removes the icon, as when the window goes away.
    void remove();

    QSystemTrayIcon& icon() { return icon_; }
    // For tests: whether the desktop has a tray (the desktop's own answer by default).
    void set_tray_available(std::function<bool()> available) { tray_available_ = available; }

    // The tray operation of an activation: 1 left click, 2 double-click, 3 context menu, else 0.
    static int operation_of(QSystemTrayIcon::ActivationReason reason);

  private:
    QWidget* window_;
    QSystemTrayIcon icon_;
    std::function<bool()> tray_available_ = &QSystemTrayIcon::isSystemTrayAvailable;
};

}  // namespace app
