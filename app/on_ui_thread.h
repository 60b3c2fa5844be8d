#pragma once
// Running a piece of work on the UI thread from any thread, waiting for its result.

#include <QCoreApplication>
#include <QThread>

#include <type_traits>

namespace app {

// Runs `work` at once on the UI thread, or hands it to the UI thread and waits. Without an
// application object it gives the result type's empty value.
template <typename Work>
auto run_on_ui_thread(Work work) -> std::invoke_result_t<Work> {
    using result_type = std::invoke_result_t<Work>;
    auto* application = QCoreApplication::instance();
    if (!application) {
        return result_type{};
    }
    if (QThread::currentThread() == application->thread()) {
        return work();
    }
    result_type result{};
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection, &result);
    return result;
}

}  // namespace app
