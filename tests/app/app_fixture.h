#pragma once
// A main window over a fresh module state and a temporary settings directory, for the window
// tests; message boxes are answered and the browser is replaced by a recorder.

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/module_state.h"
#include "app/settings_file.h"
#include "app/shell.h"
#include "ui_main_window.h"

namespace velkora_test {

class app_fixture : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        app::init_globals(state);
        app::set_browser_opener([this](const QString& address) { opened << address; });
    }
    void TearDown() override {
        window.reset();
        app::set_browser_opener(nullptr);
        app::exit_cleanup(state);
    }

    std::filesystem::path settings_directory() const { return directory.path().toStdString(); }
    std::filesystem::path settings_file() const { return app::settings_path(settings_directory()); }

    app::main_window& make_window() {
        window = std::make_unique<app::main_window>(state, app::read_site_settings(settings_file()),
                                                    settings_directory());
        return *window;
    }

    QTemporaryDir directory;
    app::module_state state;
    std::unique_ptr<app::main_window> window;
    QStringList opened;
};

}  // namespace velkora_test
