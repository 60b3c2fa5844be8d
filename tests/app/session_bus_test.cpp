// The GUI test programs autolaunch no D-Bus session bus: forking for one from a threaded process
// can hang the child for good under AddressSanitizer.
#include <pthread.h>

#include <QTest>
#include <QWidget>

#include <atomic>

#include <gtest/gtest.h>

namespace {

std::atomic<int> forks = 0;

// The first window of the process is where Qt's accessibility bridge asks for the session bus.
TEST(SessionBus, ShowingTheFirstWindowForksNothing) {
    ASSERT_EQ(pthread_atfork([] { ++forks; }, nullptr, nullptr), 0);
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    EXPECT_EQ(forks, 0);
}

}  // namespace
