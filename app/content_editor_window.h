#pragma once
// The reply editor window: its layout and the binding of its events to the editor's handlers.

#include <QDialog>

#include <functional>
#include <memory>
#include <string_view>

#include "app/content_editor.h"

namespace Ui {
class content_editor_window;
}

namespace app {

struct module_state;

class content_editor_window : public QDialog {
    Q_OBJECT
  public:
    // Creates the window over `main_window` (may be null) and runs the created handler, which
    // gives the main window the focus.
    content_editor_window(module_state& state, std::string_view image_host, QWidget* main_window);
    ~content_editor_window() override;

    content_editor& handlers() { return *editor_; }
    Ui::content_editor_window& units() { return *ui_; }

    // Opens the editor modal to `main_window` and returns at once, so that the events of a pass
    // under way go on; `closed` runs once the editor has closed. The text goes in and out through
    // the handover text of `state`.
    static content_editor_window* open_over(module_state& state, std::string_view image_host,
                                            QWidget* main_window, std::function<void()> closed);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::unique_ptr<Ui::content_editor_window> ui_;
    std::unique_ptr<content_editor> editor_;
};

}  // namespace app
