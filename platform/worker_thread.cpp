/*
 * Runs each routine on a detached thread that shares a thread_state with the handle table; the
 * thread sets `ended` under that state's mutex and signals the condition. Handles count up from 1
 * in a table behind its own mutex. Waiting looks up the state and waits on its condition; closing
 * only drops the table's entry.
 */
#include "platform/worker_thread.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

struct thread_state {
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
};

struct thread_table {
    std::mutex mutex;
    thread_handle last = 0;
    std::map<thread_handle, std::shared_ptr<thread_state>> threads;
};

// Never destroyed: a thread let go of may still end while the program exits.
thread_table& table() {
    static auto* threads = new thread_table;
    return *threads;
}

std::shared_ptr<thread_state> find(thread_handle handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.threads.find(handle);
    return it == t.threads.end() ? nullptr : it->second;
}

}  // namespace

thread_handle start_thread(std::function<void()> routine) {
    auto state = std::make_shared<thread_state>();
    try {
        // The lambda holds its own pointer to the state, so the state lives on after
        // close_thread_handle drops the table's entry.
        std::thread([state, routine = std::move(routine)] {
            routine();
            std::lock_guard lock(state->mutex);
            state->ended = true;
            state->ended_signal.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // Handles start at 1, so 0 means that no thread was started.
        return 0;
    }
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // The entry goes in after the thread has started; a routine that has already returned leaves
    // `ended` set, and a later wait gives true at once.
    t.threads.emplace(++t.last, std::move(state));
    return t.last;
}

bool wait_for_thread(thread_handle handle, std::chrono::milliseconds limit) {
    auto state = find(handle);
    if (!state) {
        // An unknown or closed handle gives false at once, without waiting.
        return false;
    }
    std::unique_lock lock(state->mutex);
    return state->ended_signal.wait_for(lock, limit, [&] { return state->ended; });
}

void close_thread_handle(thread_handle handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.threads.erase(handle);
}

}  // namespace platform
