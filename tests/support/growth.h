#pragma once
// How the time of an operation grows with the size of its input, for tests that tell linear work
// from quadratic work without a wall-clock bound: the ratio holds on a slow or loaded machine and
// under the sanitizers alike.

#include <cstddef>
#include <functional>

namespace velkora_test {

// How many times longer run(4 * n) takes than run(n), each the best of three runs: about 4 for
// work that grows linearly, about 16 for work that grows with the square of n.
double growth_for_four_times(const std::function<void(std::size_t)>& run, std::size_t n);

// Below this the growth is linear; the square of 4 lies well above it, linear noise well below.
inline constexpr double most_linear_growth = 8.0;

}  // namespace velkora_test
