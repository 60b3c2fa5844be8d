#pragma once
// The process's resident memory, for tests that bound what an operation needs. Under
// AddressSanitizer freed memory is held back in quarantine, and ThreadSanitizer keeps shadow
// memory beside every byte, so there the figures say nothing.

namespace velkora_test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool memory_figures_meaningful = false;
#else
inline constexpr bool memory_figures_meaningful = true;
#endif

long resident_kb();       // now
long peak_resident_kb();  // the highest so far

}  // namespace velkora_test
