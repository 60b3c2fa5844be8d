// A name look-up that hangs, made real: the look-up of a test-only name takes its time before it
// answers with the loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/http_request.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"
#include "tests/support/slow_lookup.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

const std::string slow_name = "slow-lookup.velkora.invalid";
// A name of its own for one test, whose look-up no other test leaves running.
const std::string stop_name = "stop-lookup.velkora.invalid";
constexpr auto lookup_time = 3s;

[[maybe_unused]] const bool names_made_slow = [] {
    velkora_test::make_lookup_slow(slow_name, lookup_time);
    velkora_test::make_lookup_slow(stop_name, lookup_time);
    return true;
}();

}  // namespace

namespace {

using velkora_test::http_test_server;
using velkora_test::response;

const auto& data_home = velkora_test::use_private_data_home();

// While a request waits on the slow look-up and is given up (cancelled, or out of connect time),
// the waiting caller's events go on, the give-up returns without waiting for the look-up, and
// another thread's requests to a server nearby are not held up by it.
TEST(SlowLookup, AGiveUpReturnsAtOnceAndHoldsUpNoOtherTransfer) {
    struct give_up_case {
        const char* name;
        bool cancel;  // else a connect time-out of 500 ms
    };
    http_test_server server;
    server.set_response("/small", response::text(200, "s"));
    for (const auto& c : {give_up_case{"cancelled once the events have gone on three times", true},
                          give_up_case{"connect time-out", false}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> done = false;
        std::atomic<std::int64_t> longest_small_ms = 0;
        std::thread beside([&] {
            while (!done) {
                platform::http_request_options small;
                small.host = "127.0.0.1";
                small.port = server.port();
                small.target = "/small";
                const auto start = clock_type::now();
                auto request = platform::http_request::open(small);
                request->send("", "");
                char byte = 0;
                EXPECT_EQ(request->read(&byte, 1), 1u);
                const auto took =
                    std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start)
                        .count();
                longest_small_ms = std::max<std::int64_t>(longest_small_ms, took);
                std::this_thread::sleep_for(10ms);
            }
        });

        platform::http_request_options slow;
        slow.host = slow_name;
        slow.port = server.port();
        slow.target = "/small";
        int events = 0;
        slow.while_waiting = [&events] { ++events; };
        if (c.cancel) {
            slow.cancelled = [&events] { return events >= 3; };
        } else {
            slow.timeouts.connect = 500ms;
        }
        const auto start = clock_type::now();
        auto request = platform::http_request::open(slow);
        request->send("", "");
        char byte = 0;
        EXPECT_EQ(request->read(&byte, 1), 0u);
        request.reset();
        const auto gave_up_after = clock_type::now() - start;
        std::this_thread::sleep_for(300ms);  // the look-up still hangs meanwhile
        done = true;
        beside.join();

        EXPECT_GE(events, 3);
        // Well before the look-up ends: a give-up that waited for it would take all of it.
        EXPECT_LT(gave_up_after, lookup_time);
        // A request held up by the look-up would wait for most of it.
        EXPECT_LT(longest_small_ms, std::chrono::milliseconds(lookup_time).count() / 2);
    }
}

// Requests stopped while a transfer is still in its look-up: it never connects, let alone sends
// its request, also while its caller is busy with its events (where the program's close runs) and
// does not look.
TEST(SlowLookup, ATransferInALookUpWhenRequestsStopNeverSendsItsRequest) {
    http_test_server server;
    server.set_response("/f", response::text(200, "page"));
    platform::http_request_options options;
    options.host = stop_name;
    options.port = server.port();
    options.target = "/f";
    bool stopped_here = false;
    options.while_waiting = [&] {
        if (std::exchange(stopped_here, true)) {
            return;
        }
        platform::set_requests_stopped(true);
        const auto start = clock_type::now();
        while (velkora_test::lookups_answered(stop_name) == 0 && clock_type::now() - start < 20s) {
            std::this_thread::sleep_for(10ms);
        }
        // The transfer thread has had the address for a while, and nobody has given it up.
        EXPECT_FALSE(server.wait_for_requests(1, 1s));
        EXPECT_EQ(server.connections_accepted(), 0);
    };
    auto request = platform::http_request::open(options);
    ASSERT_TRUE(request);
    request->send("", "");
    platform::set_requests_stopped(false);  // other tests of the program need requests
    char byte = 0;
    EXPECT_EQ(request->read(&byte, 1), 0u);
    EXPECT_TRUE(stopped_here);
    EXPECT_EQ(velkora_test::lookups_answered(stop_name), 1);
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
