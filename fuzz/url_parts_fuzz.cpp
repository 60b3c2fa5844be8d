// The six URL routines on any text: each must give a host, a port and a path starting with "/".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    web::url_host_http(url);
    web::url_host(url);
    const std::string path_http = web::url_path_http(url);
    const std::string path = web::url_path(url);
    if (path_http.empty() || path_http.front() != '/' || path.empty() || path.front() != '/' ||
        web::url_port(url) != web::url_port_http(url)) {
        __builtin_trap();
    }
    return 0;
}
