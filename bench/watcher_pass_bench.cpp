// One watcher pass, the one the window runs (bar page, thread page, token, reply), against the
// local forum service, which waits a fixed delay before every answer; the bar page is 300 KB and
// the reply text 2 KB.
// Counters: "own_ms" is the pass's time less the time the service held its answers back, as the
// service measured it (it may send an answer somewhat after its delay), so what the program itself
// spends, its threads' waking after each wait included; "connections_per_pass" the connections the
// timed passes opened, after a first pass has opened one.
//   watcher_pass_bench --benchmark_counters_tabular=true
#include "tests/support/fake_forum.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "forum/forum_state.h"
#include "forum/forum_thread_client.h"
#include "forum/watcher_pass.h"
#include "tests/support/private_data_home.h"
#include "web/code_pages.h"

namespace {

using namespace std::chrono;

constexpr std::size_t bar_page_bytes = 300 * 1024;
constexpr std::size_t reply_bytes = 2 * 1024;

// A GBK reply text of `bytes` bytes, Chinese and ASCII mixed as replies are.
std::string reply_text(std::size_t bytes) {
    const std::string piece = web::utf8_text_to_gbk("抢楼回复 reply ");
    std::string text;
    while (text.size() + piece.size() <= bytes) {
        text += piece;
    }
    text.append(bytes - text.size(), 'x');
    return text;
}

void watcher_pass(benchmark::State& state) {
    velkora_test::use_private_data_home();
    const milliseconds delay(state.range(0));
    velkora_test::fake_forum forum;
    forum.set_bar("编程", "52");
    forum.set_threads({{.id = "7001", .reply_count = "18"}, {.id = "8001", .reply_count = "8"}});
    forum.set_bar_page_size(bar_page_bytes);
    forum.set_delay_for_all(delay);

    forum::thread_globals thread;
    forum::signature_state signatures;
    forum::reply_globals replies;
    std::uint32_t last_colour = 0;
    forum::program_services services;
    services.log = [&](std::uint32_t colour, std::string_view, bool, int) { last_colour = colour; };
    forum::forum_thread_client client({forum.host(), 60}, thread, signatures, replies, services);
    const std::string bar = web::utf8_text_to_gbk("编程");
    const std::string content = reply_text(reply_bytes);

    // The floor and the reply text are what the window's boxes and list would give.
    const forum::pass_reads reads{.floor = [] { return 10.0; },
                                  .reply_text = [&] { return content; }};
    std::string bar_page_text;
    const auto pass = [&] {
        last_colour = 0;
        const std::string thread_id = forum::run_watcher_pass(client, bar, bar_page_text, reads);
        return thread_id == "8001" && bar_page_text.size() >= bar_page_bytes &&
               last_colour == forum::log_green;
    };
    if (!pass()) {  // opens the first connection
        state.SkipWithError("the first pass did not post");
        return;
    }

    const int connections_before = forum.server().connections_accepted();
    const nanoseconds held_before = forum.server().time_held();
    nanoseconds spent{0};
    for (auto _ : state) {
        const auto start = steady_clock::now();
        const bool posted = pass();
        spent += steady_clock::now() - start;
        if (!posted) {
            state.SkipWithError("a pass did not post");
            return;
        }
    }
    const double passes = static_cast<double>(state.iterations());
    const double pass_ms = duration<double, std::milli>(spent).count() / passes;
    state.counters["pass_ms"] = pass_ms;
    const nanoseconds held = forum.server().time_held() - held_before;
    state.counters["own_ms"] = pass_ms - duration<double, std::milli>(held).count() / passes;
    state.counters["connections_per_pass"] =
        (forum.server().connections_accepted() - connections_before) / passes;
}

BENCHMARK(watcher_pass)
    ->Arg(20)
    ->Arg(0)
    ->ArgName("delay_ms")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
