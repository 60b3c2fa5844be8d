#include "tests/support/time_ratio.h"

#include <time.h>

#include <algorithm>

namespace velkora_test {
namespace {

// The processor time of the calling thread: other processes on a loaded machine do not count.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double best_seconds(const std::function<void()>& run) {
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const double start = thread_seconds();
        run();
        const double took = thread_seconds() - start;
        best = i == 0 ? took : std::min(best, took);
    }
    return best;
}

}  // namespace

double time_ratio(const std::function<void()>& run, const std::function<void()>& baseline) {
    return best_seconds(run) / std::max(best_seconds(baseline), 1e-9);
}

}  // namespace velkora_test
