#pragma once
// Worker threads known by a handle, which a caller can wait for with a time limit and then let go
// of; a thread let go of runs on to its end by itself.

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

using thread_handle = std::uintptr_t;

// Starts `routine` on a new thread; 0 when no thread could be started.
thread_handle start_thread(std::function<void()> routine);

// True once the thread's routine has returned; waits for that at most `limit`.
bool wait_for_thread(thread_handle handle, std::chrono::milliseconds limit);

// Lets go of the handle; the thread itself is not stopped.
void close_thread_handle(thread_handle handle);

}  // namespace platform
