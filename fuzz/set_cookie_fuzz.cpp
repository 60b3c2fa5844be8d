// Set-Cookie lines from a response, on a store without a file: each line of the input is one
// cookie line ("name=value; attributes"), for the address that the first byte picks. Whatever the
// store then holds is a cookie it would take again as it stands, for a domain that covers the
// address's host, and secure only when the answer came over https.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/cookie_store.h"

namespace {

struct address {
    std::string_view url;
    std::string_view host;
    bool https;
};

constexpr address addresses[] = {
    {"http://tieba.baidu.com/f?kw=x", "tieba.baidu.com", false},
    {"https://passport.baidu.com/center", "passport.baidu.com", true},
    {"HTTP://Sub.Example.COM:8080/a/b", "sub.example.com", false},
    {"http://127.0.0.1:8080/", "127.0.0.1", false},
    {"https://a.b.c.example.org#x", "a.b.c.example.org", true},
};

bool covers(std::string_view domain, std::string_view host) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const address& from = addresses[data[0] % std::size(addresses)];
    std::string_view lines(reinterpret_cast<const char*>(data) + 1, size - 1);

    platform::cookie_store store({});
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            store.add_from_response(from.url, "", line);
        } else {
            store.add_from_response(from.url, line.substr(0, equals), line.substr(equals + 1));
        }
    }

    const std::int64_t until = velkora_fuzz::in_a_minute();
    const auto held = velkora_fuzz::holding_at(store.list(), until);
    for (const platform::cookie& c : held) {
        velkora_fuzz::check(covers(c.domain, from.host));
        velkora_fuzz::check(from.https || !c.secure);
        velkora_fuzz::check(store.add(c));
    }
    velkora_fuzz::check(velkora_fuzz::holding_at(store.list(), until) == held);
    return 0;
}
