#pragma once
// The one thread that runs every HTTP transfer of the process, over one libcurl multi handle:
// connections are kept and reused by that thread alone, and a transfer that waits for the network
// never holds up another one. Callers hand their transfers over and wait for what they need by
// themselves. The thread starts with the first transfer and ends after a while without any; the
// connections it keeps wait for the next one.

#include <functional>

namespace platform::transfer_loop {

// Starts the transfer of `easy` (a libcurl easy handle with all its options set); `ended` is
// called on the loop's thread when it has ended or could not start, after the loop has let go of
// the handle.
void start(void* easy, std::function<void()> ended);

// Stops the transfer of `easy` unless it has ended; returns once the loop has let go of the
// handle, and `ended` is not called any more.
void stop(void* easy);

// Lets a transfer whose receiving paused (its write function asked for a pause) go on.
void resume(void* easy);

}  // namespace platform::transfer_loop
