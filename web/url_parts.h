#pragma once
// Host, port and request path of a URL, in the two families the HTTP clients use. Any text, the
// empty one included, gives a host, a port and a path; hosts come back with A-Z lower-cased.

#include <string>
#include <string_view>

namespace web {

// For the simple client: only a leading "http://" (in any letter case) is taken off, so an https
// URL gives the host "https" and port 0.
std::string url_host_http(std::string_view url);
int url_port_http(std::string_view url);
std::string url_path_http(std::string_view url);

// For the page-access client and the request worker: every lower-case "https://" and "http://" is
// taken off before the host is cut.
std::string url_host(std::string_view url);
int url_port(std::string_view url);
std::string url_path(std::string_view url);

}  // namespace web
