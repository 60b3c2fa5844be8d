#pragma once
// The one thread that runs every HTTP transfer of the process, over one libcurl multi handle:
// connections are kept and reused by that thread alone, and a transfer that waits for the network
// never holds up another one. Callers hand their transfers over and wait for what they need by
// themselves. The thread starts with the first transfer and ends after a while without any; the
// connections it keeps wait for the next one.

#include <functional>

namespace platform::transfer_loop {

// Starts the transfer of `easy` (a libcurl easy handle with all its options set). On the loop's
// thread, `tell(false)` follows every round of work on the transfers, so that what the handle's
// callbacks gathered in the round can be handed on at once, and `tell(true)` comes once, when the
// transfer has ended or could not start, after the loop has let go of the handle.
void start(void* easy, std::function<void(bool ended)> tell);

// Stops the transfer of `easy` unless it has ended; returns once the loop has let go of the
// handle, and `tell` is not called any more.
void stop(void* easy);

// Lets a transfer whose receiving paused (its write function asked for a pause) go on.
void resume(void* easy);

}  // namespace platform::transfer_loop
