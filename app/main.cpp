/*
 * Prepares the web engine, builds the application and parses the options; it prints a usage line
 * and returns 2 when they fail, otherwise it runs the program.
 */
#include <QApplication>

#include <cstdio>

#include "app/application.h"
#include "app/web_engine_setup.h"

int main(int argc, char** argv) {
    app::prepare_web_engine();  // the login browser's engine needs it before the application
    QApplication application(argc, argv);
    std::string error;
    const auto options = app::parse_program_options(QApplication::arguments(), error);
    if (!options) {
        std::fprintf(stderr,
                     "velkora: %s\nusage: velkora [--settings-dir DIR] [--screenshot FILE]\n",
                     error.c_str());
        return 2;
    }
    return app::program_entry(application, *options);
}
