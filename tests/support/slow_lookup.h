#pragma once
// Name look-ups that take their time, made real: a test program that uses this gets its own
// getaddrinfo, which libcurl's resolver thread calls. A name made slow here is answered with the
// loopback address once its time has passed; every other name is looked up as ever.

#include <chrono>
#include <string>

namespace velkora_test {

// From now on a look-up of `name` takes `time`, then answers 127.0.0.1.
void make_lookup_slow(const std::string& name, std::chrono::milliseconds time);

// How many look-ups of `name` have begun, and how many of them have answered.
int lookups_begun(const std::string& name);
int lookups_answered(const std::string& name);

}  // namespace velkora_test
