#include "platform/transfer_loop.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/curl_setup.h"

namespace platform::transfer_loop {
namespace {

using clock = std::chrono::steady_clock;

// How long the thread stays without a transfer before it ends.
constexpr std::chrono::milliseconds idle_life{1000};

struct command {
    enum { add, remove, resume } kind;
    CURL* easy;
    std::function<void(bool)> tell;  // add
    bool* done = nullptr;            // remove: set when the loop has let go of the handle
};

struct loop {
    std::mutex mutex;
    std::condition_variable answered;
    std::deque<command> commands;
    bool running = false;
    CURLM* multi = curl_multi_init();

    // The thread's own.
    std::map<CURL*, std::function<void(bool)>> transfers;

    void submit(command c) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(c));
            if (!running) {
                try {
                    std::thread([this] { run(); }).detach();
                    running = true;
                } catch (const std::system_error&) {
                    // Nothing can run: the transfer ends at once, a stop has nothing to stop.
                    command dropped = std::move(commands.back());
                    commands.pop_back();
                    if (dropped.tell) {
                        dropped.tell(true);
                    }
                    if (dropped.done) {
                        *dropped.done = true;
                    }
                    return;
                }
            }
        }
        curl_multi_wakeup(multi);
    }

    // Submits `c` and waits until the loop has set `*flag`.
    void submit_and_wait(command c, bool* flag) {
        submit(std::move(c));
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return *flag; });
    }

    // On the loop's thread, without `mutex`: libcurl may take its time here (a handle removed
    // during a name look-up), and no caller may wait for that.
    void apply(command& c) {
        switch (c.kind) {
            case command::add:
                if (curl_multi_add_handle(multi, c.easy) == CURLM_OK) {
                    transfers.emplace(c.easy, std::move(c.tell));
                } else {
                    c.tell(true);
                }
                break;
            case command::remove:
                if (transfers.erase(c.easy) != 0) {
                    curl_multi_remove_handle(multi, c.easy);
                }
                break;
            case command::resume:
                if (transfers.contains(c.easy)) {
                    curl_easy_pause(c.easy, CURLPAUSE_CONT);
                }
                break;
        }
    }

    // Applies the commands waiting; false when the thread is to end (nothing to do for a while).
    bool take_commands(clock::time_point& idle_since) {
        std::deque<command> taken;
        {
            std::lock_guard lock(mutex);
            if (commands.empty() && transfers.empty() && clock::now() - idle_since >= idle_life) {
                running = false;
                answered.notify_all();
                return false;
            }
            taken.swap(commands);
        }
        if (taken.empty()) {
            return true;
        }
        for (command& c : taken) {
            apply(c);
        }
        std::lock_guard lock(mutex);
        for (const command& c : taken) {
            if (c.done) {
                *c.done = true;
            }
        }
        answered.notify_all();
        return true;
    }

    void run() {
        auto idle_since = clock::now();
        while (take_commands(idle_since)) {
            int running_transfers = 0;
            curl_multi_perform(multi, &running_transfers);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = message->easy_handle;
                curl_multi_remove_handle(multi, easy);
                const auto it = transfers.find(easy);
                if (it != transfers.end()) {
                    const auto tell = std::move(it->second);
                    transfers.erase(it);
                    tell(true);
                }
            }
            for (const auto& [easy, tell] : transfers) {
                tell(false);
            }
            if (!transfers.empty()) {
                idle_since = clock::now();
            }
            const auto idle_left = std::chrono::duration_cast<std::chrono::milliseconds>(
                idle_life - (clock::now() - idle_since));
            curl_multi_poll(multi, nullptr, 0,
                            static_cast<int>(std::max<long>(idle_left.count(), 1)), nullptr);
        }
    }
};

// Never destroyed: its thread may still be running while the program exits.
loop& the_loop() {
    static auto* instance = [] {
        prepare_curl();  // before the loop's multi handle
        return new loop;
    }();
    return *instance;
}

}  // namespace

void start(void* easy, std::function<void(bool ended)> tell) {
    the_loop().submit({command::add, static_cast<CURL*>(easy), std::move(tell)});
}

void stop(void* easy) {
    bool done = false;
    command c{command::remove, static_cast<CURL*>(easy), {}};
    c.done = &done;
    the_loop().submit_and_wait(std::move(c), &done);
}

void resume(void* easy) {
    the_loop().submit({command::resume, static_cast<CURL*>(easy), {}});
}

}  // namespace platform::transfer_loop
