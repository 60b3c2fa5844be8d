// A GET of a 200 KB page over loopback through each HTTP client, beside the same GET on a plain
// socket, to show what the layer and each client add to the transfer, and that the warm
// connection is reused ("new_connections": connections opened in a run after the first).

#include <benchmark/benchmark.h>

#include "platform/http_request.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_data_home.h"
#include "web/http_fetch_text.h"
#include "web/page_access.h"
#include "web/timed_request.h"

namespace {

using velkora_test::http_test_server;
using velkora_test::response;

constexpr std::size_t page_size = 200 * 1024;

http_test_server& server() {
    static http_test_server* instance = [] {
        velkora_test::use_private_data_home();
        auto* s = new http_test_server;
        s->set_response("/page", response::text(200, std::string(page_size, 'p')));
        return s;
    }();
    return *instance;
}

// Runs `get` once per iteration on a server whose connection count starts afresh.
template <typename Get>
void run(benchmark::State& state, Get get) {
    auto& s = server();
    const int connections_before = s.connections_accepted();
    for (auto _ : state) {
        const std::size_t size = get(s);
        if (size != page_size) {
            state.SkipWithError("short body");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_size));
    state.counters["new_connections"] = s.connections_accepted() - connections_before;
    s.clear_requests();
}

void plain_socket(benchmark::State& state) {
    auto& s = server();
    velkora_test::test_client client(s.port());
    run(state, [&](http_test_server&) { return client.get("/page").body.size(); });
}

void http_layer(benchmark::State& state) {
    run(state, [](http_test_server& s) {
        platform::http_request_options options;
        options.host = "127.0.0.1";
        options.port = s.port();
        options.target = "/page";
        auto request = platform::http_request::open(options);
        request->send("", "");
        static char buffer[64 * 1024];
        std::size_t total = 0;
        while (const std::size_t count = request->read(buffer, sizeof buffer)) {
            total += count;
        }
        return total;
    });
}

void simple_client(benchmark::State& state) {
    run(state, [](http_test_server& s) { return web::http_fetch_text(s.url("/page")).size(); });
}

void page_access_client(benchmark::State& state) {
    run(state, [](http_test_server& s) {
        std::string url = s.url("/page");
        return web::网页_访问(url).size();
    });
}

void time_limited_client(benchmark::State& state) {
    run(state, [](http_test_server& s) {
        std::string url = s.url("/page");
        return web::web_access_with_timeout(url).size();
    });
}

BENCHMARK(plain_socket)->Unit(benchmark::kMicrosecond);
BENCHMARK(http_layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(simple_client)->Unit(benchmark::kMicrosecond);
BENCHMARK(page_access_client)->Unit(benchmark::kMicrosecond);
BENCHMARK(time_limited_client)->Unit(benchmark::kMicrosecond);

}  // namespace
