#include "app/platform_hooks.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <unistd.h>

#include <thread>

#include "app/gbk_text.h"
#include "app/message_boxes.h"
#include "app/on_ui_thread.h"
#include "app/x11_windows.h"
#include "web/code_pages.h"

namespace app {
namespace {

std::vector<platform::top_level_window> own_windows() {
    std::vector<platform::top_level_window> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->windowHandle() && !widget->isVisible()) {
            continue;  // never shown: not a window of the desktop yet
        }
        windows.push_back({static_cast<std::uintptr_t>(widget->winId()),
                           static_cast<std::uint32_t>(getpid()), 0, widget->isVisible(),
                           to_gbk(widget->windowTitle()), widget->metaObject()->className()});
    }
    return windows;
}

}  // namespace

std::vector<platform::top_level_window> list_windows() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto desktop = list_x11_windows()) {
            std::vector<platform::top_level_window> windows;
            for (const auto& w : *desktop) {
                windows.push_back({w.handle, w.process_id, 0, w.visible,
                                   web::utf8_text_to_gbk(w.title),
                                   web::utf8_text_to_gbk(w.class_name)});
            }
            return windows;
        }
    }
    return run_on_ui_thread(own_windows);
}

void install_platform_hooks() {
    // Only the UI thread has events to pump; requests of other threads just wait. The UI thread is
    // decided here, once: another thread that asks the application for it at exit would race with
    // the application's end.
    platform::set_event_pump([ui_thread = std::this_thread::get_id()] {
        if (std::this_thread::get_id() == ui_thread) {
            QCoreApplication::processEvents();
        }
    });
    platform::set_message_box_service(&message_boxes::show_gbk);
    platform::set_window_lister(&list_windows);
}

void remove_platform_hooks() {
    platform::set_event_pump(nullptr);
    platform::set_message_box_service(nullptr);
    platform::set_window_lister(nullptr);
}

}  // namespace app
