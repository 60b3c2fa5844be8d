#include "tests/support/slow_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace velkora_test {
namespace {

struct slow_name {
    std::chrono::milliseconds time{0};
    int begun = 0;
    int answered = 0;
};

struct slow_names {
    std::mutex mutex;
    std::map<std::string, slow_name, std::less<>> names;
};

// Built on first use, as a test may make a name slow while the program's statics are being made,
// and never destroyed, as a look-up given up by its request may still run at the program's exit.
slow_names& registry() {
    static auto* r = new slow_names;
    return *r;
}

}  // namespace

void make_lookup_slow(const std::string& name, std::chrono::milliseconds time) {
    std::lock_guard lock(registry().mutex);
    registry().names[name].time = time;
}

int lookups_begun(const std::string& name) {
    std::lock_guard lock(registry().mutex);
    const auto found = registry().names.find(name);
    return found == registry().names.end() ? 0 : found->second.begun;
}

int lookups_answered(const std::string& name) {
    std::lock_guard lock(registry().mutex);
    const auto found = registry().names.find(name);
    return found == registry().names.end() ? 0 : found->second.answered;
}

namespace {

// Called by the program's getaddrinfo: the time a look-up of `node` takes (counting it as begun),
// or nothing when the name is not slow.
std::optional<std::chrono::milliseconds> begin_lookup(std::string_view node) {
    std::lock_guard lock(registry().mutex);
    const auto found = registry().names.find(node);
    if (found == registry().names.end()) {
        return std::nullopt;
    }
    ++found->second.begun;
    return found->second.time;
}

void end_lookup(std::string_view node) {
    std::lock_guard lock(registry().mutex);
    ++registry().names.find(node)->second.answered;
}

}  // namespace

}  // namespace velkora_test

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    using real_type = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<real_type>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const auto time = node ? velkora_test::begin_lookup(node) : std::nullopt;
    if (!time) {
        return real(node, service, hints, result);
    }
    std::this_thread::sleep_for(*time);
    const int answer = real("127.0.0.1", service, hints, result);
    velkora_test::end_lookup(node);
    return answer;
}
