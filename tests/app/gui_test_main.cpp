// The main of every program test: a QApplication for the window tests, then GoogleTest. Without a
// display (a build that lists the tests) Qt draws off screen.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/web_engine_setup.h"

// The browser engine inside Qt WebEngine frees some of its own objects through a base class of
// another size, which AddressSanitizer would stop every browser test for.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    app::prepare_web_engine();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
