#pragma once
// Waiting inside a running event loop, as the program's own loop runs. QTest::qWaitFor and
// QTest::qWait sleep between rounds of events, which makes every one of the browser engine's many
// small hops between its threads cost a sleep.

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace velkora_test {

// True once `done` holds; false when `timeout_ms` passed first.
inline bool wait_in_event_loop(const std::function<bool()>& done, int timeout_ms) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return done();
}

// Lets events run for `ms`.
inline void run_events_for(int ms) {
    wait_in_event_loop([] { return false; }, ms);
}

}  // namespace velkora_test
