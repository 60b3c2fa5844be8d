#pragma once
// The reply editor window: its layout and the binding of its events to the editor's handlers.

#include <QDialog>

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
    // Creates the window and runs the created handler; `focus_target` is the main window.
    content_editor_window(module_state& state, std::string_view image_host, QWidget* focus_target);
    ~content_editor_window() override;

    content_editor& handlers() { return *editor_; }
    Ui::content_editor_window& units() { return *ui_; }

    // Opens the editor modally and returns when it has closed; the text goes in and out through
    // the handover text of `state`.
    static void open_modal(module_state& state, std::string_view image_host, QWidget* focus_target);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::unique_ptr<Ui::content_editor_window> ui_;
    std::unique_ptr<content_editor> editor_;
};

}  // namespace app
