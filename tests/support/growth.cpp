/*
 * Times a callback at n and at 4n, keeping the fastest of three runs each, and returns their
 * ratio.
 */
#include "tests/support/growth.h"

#include <algorithm>
#include <chrono>

namespace velkora_test {
namespace {

double best_seconds(const std::function<void(std::size_t)>& run, std::size_t n) {
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run(n);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = i == 0 ? took.count() : std::min(best, took.count());
    }
    return best;
}

}  // namespace

double growth_for_four_times(const std::function<void(std::size_t)>& run, std::size_t n) {
    const double small = best_seconds(run, n);
    // The 1e-9 s floor keeps a small run measured as zero from dividing by zero.
    return best_seconds(run, 4 * n) / std::max(small, 1e-9);
}

}  // namespace velkora_test
