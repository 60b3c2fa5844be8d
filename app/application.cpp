#include "app/application.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "app/browser_cookie_bridge.h"
#include "app/main_window.h"
#include "app/module_state.h"
#include "app/platform_hooks.h"
#include "app/settings_file.h"
#include "app/tray.h"
#include "platform/file_replace.h"

namespace app {
namespace {

// The state whose exit routine is still to run; set while the program runs.
module_state* registered_state = nullptr;

void run_exit_routine() {
    if (registered_state) {
        exit_cleanup(*registered_state);
        registered_state = nullptr;
    }
    remove_platform_hooks();
}

// The platform's part of the start: the hooks of the lower layers, fonts, the icon.
void start_platform(QApplication& application) {
    install_platform_hooks();
    install_font_fallbacks();
    application.setWindowIcon(program_icon());
    application.setQuitOnLastWindowClosed(true);
}

// Saves a picture of the window once its settings are shown, then closes it.
void take_screenshot(main_window& window, const std::filesystem::path& file) {
    QTimer::singleShot(0, &window, [&window, file] {
        window.grab().save(QString::fromStdString(file.string()), "PNG");
        window.close();
    });
}

}  // namespace

std::optional<program_options> parse_program_options(const QStringList& arguments,
                                                     std::string& error) {
    program_options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name != QLatin1String("--settings-dir") && name != QLatin1String("--screenshot")) {
            error = "unknown option: " + name.toStdString();
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            error = name.toStdString() + " needs a value";
            return std::nullopt;
        }
        const std::filesystem::path value(arguments[++i].toStdString());
        (name == QLatin1String("--settings-dir") ? options.settings_directory
                                                 : options.screenshot) = value;
    }
    return options;
}

int program_entry(QApplication& application, const program_options& options) {
    start_platform(application);
    // Before the first request, so that the browser and the HTTP clients share one store.
    browser_cookie_bridge cookies;
    // What a save of an earlier run, killed before it was complete, left beside the file.
    platform::remove_replace_leftovers(settings_path(options.settings_directory));
    const site_settings site = read_site_settings(settings_path(options.settings_directory));
    module_state state;
    // The main window gives the forum client its status log and script unit.
    init_globals(state, forum::forum_settings{site.forum_host});
    registered_state = &state;
    {
        main_window window(state, site, options.settings_directory, &cookies);
        // Loaded hidden; its creation event runs the start-up sequence before the loop starts.
        if (options.screenshot.empty()) {
            window.on_main_window_created();
        } else {
            // A picture of the window as it stands, without asking the forum about a sign-in.
            window.on_main_window_created(
                {false, [&window, file = options.screenshot] { take_screenshot(window, file); }});
        }
        // A window closed while the sequence ran (during the fade-in, say) left nothing to wait
        // for: the loop would never end.
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::any_of(windows.begin(), windows.end(),
                        [](const QWidget* w) { return w->isVisible(); })) {
            application.exec();
        }
        // Login windows closed at the end go before the browser profile does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    run_exit_routine();
    return 0;
}

void exit_program(int exit_code) {
    run_exit_routine();
    std::exit(exit_code);
}

}  // namespace app
