#pragma once
// Processor time of one operation against another on an input of the same size, for tests that
// tell quadratic work from linear work without a wall-clock bound: the ratio holds on a slow or
// loaded machine and under the sanitizers alike.

#include <functional>

namespace velkora_test {

// How many times more processor time `run` takes than `baseline`, each the best of three runs.
double time_ratio(const std::function<void()>& run, const std::function<void()>& baseline);

}  // namespace velkora_test
