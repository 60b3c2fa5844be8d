// The main of every program test: a QApplication for the window tests, then GoogleTest. Without a
// display (a build that lists the tests) Qt draws off screen; without a session bus none is
// started.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/web_engine_setup.h"
#include "platform/http_request.h"

// The browser engine inside Qt WebEngine frees some of its own objects through a base class of
// another size, which AddressSanitizer would stop every browser test for.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

// A test that closes a main window stops the requests of the process, as the program's end does;
// the next test starts with them allowed again.
class requests_allowed_again : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { platform::set_requests_stopped(false); }
};

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // With no session bus named, the first window shown would fork to autolaunch one (for Qt's
    // accessibility bridge); under AddressSanitizer such a fork from a threaded process can hang
    // its child for good. An address where no bus lives answers at once that there is none.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velkora-tests/no-session-bus",
               1);
    }
    app::prepare_web_engine();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new requests_allowed_again);
    return RUN_ALL_TESTS();
}
