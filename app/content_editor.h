#pragma once
// The handlers of the reply editor: a reply text in, the committed text out through the handover
// text of the module state, and the forum's picture tag built from an address, width and height.

#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace app {

struct module_state;

// The grey example that stands in the picture-address box: a picture on `image_host`.
std::string picture_example_text(std::string_view image_host);

// The picture tag appended by "插入到内容": seven pieces joined without separators.
std::string picture_tag(std::string_view address, std::string_view width, std::string_view height);

class content_editor {
  public:
    struct units {
        QPlainTextEdit* content;          // 编辑框_添加的内容
        QPlainTextEdit* picture_address;  // 编辑框_图片地址
        QLineEdit* width;                 // 编辑框_宽度
        QLineEdit* height;                // 编辑框_高度
    };

    // `close_window` closes the editor after the handler that calls it has returned.
    content_editor(units boxes, module_state& state, std::string example,
                   std::function<void()> close_window);

    // Takes the handover text into the content box and shows the example; `focus_target` (the
    // main window, may be null) gets the keyboard focus before the example is written.
    void on_editor_created(QWidget* focus_target);
    void on_picture_address_focus();
    void on_picture_address_blur();
    void reset_picture_example();
    void insert_picture_tag();
    void clear_editor_content();
    void commit_editor_content();

  private:
    void show_example();

    units boxes_;
    module_state& state_;
    QString example_;
    std::function<void()> close_window_;
};

}  // namespace app
