/*
 * Sends one plain-HTTP request and returns its body as text. The host, port and path are taken
 * from the url, the agent and proxy are set, and all three time-outs are 18 seconds. The caller's
 * headers get Accept, Referer and Accept-Language lines unless they already hold them. A POST with
 * a body also gets form-type and length lines. The completed header text is written back before
 * sending. The body is then read in 512-byte pieces, and the raw header block is copied out
 * afterwards if asked.
 */
#include "web/http_fetch_text.h"

#include "platform/ascii_case.h"
#include "platform/hooks.h"
#include "platform/http_request.h"
#include "web/http_client_support.h"
#include "web/url_parts.h"

namespace web {
namespace {

constexpr std::string_view accept_line =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr std::chrono::milliseconds fixed_timeout{18000};
constexpr std::size_t read_piece = 512;
constexpr std::size_t header_buffer = 1024;

bool is_post(std::string_view method) {
    return platform::equal_ignoring_ascii_case(method, "POST");
}

}  // namespace

std::string http_fetch_text(std::string_view url, std::string_view method,
                            const std::optional<std::string>& proxy, std::string* headers,
                            std::string_view post_data, std::string* response_headers) {
    platform::http_request_options options;
    options.agent = browser_agent;
    options.proxy = proxy;
    options.host = url_host_http(url);
    options.port = url_port_http(url);
    // The verb keeps the caller's letters, so "post" is sent as "post".
    options.verb = is_post(method) ? std::string(method) : "GET";
    options.target = url_path_http(url);
    options.timeouts = {fixed_timeout, fixed_timeout, fixed_timeout};
    options.while_waiting = [] { platform::pump_events(); };
    auto request = open_request(url, std::move(options));
    if (!request) {
        // *headers is still untouched here, because it is written only after the request opens.
        return {};
    }

    std::string header_text = headers ? *headers : std::string();
    append_unless_found(header_text, "Accept: ", accept_line);
    append_unless_found(header_text, "Referer: ", "Referer: " + std::string(url) + "\r\n");
    append_unless_found(header_text, "Accept-Language: ", accept_language_line);
    const bool get = !is_post(method);
    // A GET sends no body even when post_data is given. A POST body stops at its first NUL and
    // Content-Length counts only those bytes, so "a=1\0x" sends 3.
    const std::string_view body = get ? std::string_view() : text_part(post_data);
    if (!get && !body.empty()) {
        header_text += form_type_line;
        header_text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (headers) {
        *headers = header_text;
    }
    request->send(header_text, body);

    // Events are pumped before every read, including the last one that returns 0.
    std::string result = read_body(*request, read_piece, [] { platform::pump_events(); });
    if (response_headers) {
        *response_headers = raw_header_block(*request, header_buffer);
    }
    result.resize(text_part(result).size());
    return result;
}

}  // namespace web
