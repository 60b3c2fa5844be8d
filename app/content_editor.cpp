/*
 * Handlers of the reply editor, keeping text as GBK bytes on the module state's side and as
 * QString in the widgets, converting at each crossing. On creation the handover text moves into
 * the content box and the handover is emptied; a commit writes the box back into the handover and
 * closes the window. The picture-address box shows a grey example while the state's
 * picture_example_shown is set: focus clears it for black typing, and leaving the box empty brings
 * the example back.
 */
#include "app/content_editor.h"

#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QWidget>

#include <utility>

#include "app/gbk_text.h"
#include "app/module_state.h"
#include "web/code_pages.h"

namespace app {
namespace {

void set_text_colour(QPlainTextEdit* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

const QColor example_grey(0x80, 0x80, 0x80);
const QColor typed_black(0, 0, 0);

}  // namespace

// An address on image_host, a space, then GBK text, so the whole string is GBK, which is the form
// the constructor converts with from_gbk.
std::string picture_example_text(std::string_view image_host) {
    return "http://" + std::string(image_host) +
           "/forum/pic/item/aa18972bd40735faf3afb6399e510fb30e2408d6.jpg " +
           web::utf8_text_to_gbk("这是例子。");
}

// For example address "a.jpg", width "100", height "50" give <BR><BR><IMG class=BDE_Image
// src="a.jpg" width=100 height=50 pic_type=""><BR><BR>; width and height go in as typed, without
// quotes.
std::string picture_tag(std::string_view address, std::string_view width, std::string_view height) {
    std::string tag = "<BR><BR><IMG class=BDE_Image src=\"";
    tag += address;
    tag += "\" width=";
    tag += width;
    tag += " height=";
    tag += height;
    tag += " pic_type=\"\"><BR><BR>";
    return tag;
}

content_editor::content_editor(units boxes, module_state& state, std::string example,
                               std::function<void()> close_window)
    : boxes_(boxes),
      state_(state),
      example_(from_gbk(example)),
      close_window_(std::move(close_window)) {}

void content_editor::on_editor_created(QWidget* focus_target) {
    boxes_.content->setPlainText(from_gbk(state_.content_handover));
    // Emptied at once, so a window closed without a commit leaves an empty handover for the
    // closing callback.
    state_.content_handover.clear();
    if (focus_target) {
        focus_target->setFocus();
    }
    show_example();
}

void content_editor::show_example() {
    set_text_colour(boxes_.picture_address, example_grey);
    boxes_.picture_address->setPlainText(example_);
    state_.picture_example_shown = true;
}

// The flag, not the box's text, marks the example, so an address typed to match it is not cleared.
void content_editor::on_picture_address_focus() {
    if (!state_.picture_example_shown) {
        return;
    }
    boxes_.picture_address->clear();
    set_text_colour(boxes_.picture_address, typed_black);
    state_.picture_example_shown = false;
}

void content_editor::on_picture_address_blur() {
    if (boxes_.picture_address->toPlainText().isEmpty()) {
        show_example();
    }
}

void content_editor::reset_picture_example() {
    show_example();
}

void content_editor::insert_picture_tag() {
    const std::string tag =
        picture_tag(to_gbk(boxes_.picture_address->toPlainText()), to_gbk(boxes_.width->text()),
                    to_gbk(boxes_.height->text()));
    boxes_.content->setPlainText(boxes_.content->toPlainText() + from_gbk(tag));
}

void content_editor::clear_editor_content() {
    boxes_.content->clear();
}

void content_editor::commit_editor_content() {
    // Left in GBK for the closing callback, which reads and then clears it.
    state_.content_handover = to_gbk(boxes_.content->toPlainText());
    close_window_();
}

}  // namespace app
