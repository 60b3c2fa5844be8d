/*
 * Performs one blocking HTTP GET or POST for the page-access client, with a plain GET wrapper over
 * it. 网页_访问 normalizes the URL, builds request options from its parts and opens the request. It
 * then fills in the Accept, Referer and Accept-Language lines through append_unless_found and
 * sends the header text with the body. It reads the body and the raw header block and hands the
 * response cookies to register_response_cookies before converting the body's character set.
 * fetch_page_text calls it with every option at its default.
 */
#include "web/page_access.h"

#include "platform/hooks.h"
#include "platform/http_request.h"
#include "web/code_pages.h"
#include "web/http_client_support.h"
#include "web/url_parts.h"
#include "web/window_routines.h"

namespace web {
namespace {

constexpr std::size_t read_piece = 1024;
constexpr std::size_t header_buffer = 2048;

void append_cookie_line(std::string& header_text, std::string_view cookies) {
    if (!cookies.empty()) {
        header_text += "Cookie: " + std::string(cookies) + "\r\n\r\n";
    }
}

}  // namespace

std::string 网页_访问(std::string& url, int 访问方式, std::string_view proxy, std::string* headers,
                      std::string_view post_data, std::string_view cookies, int charset_conversion,
                      std::string* response_headers) {
    url = trim_blanks(url);
    // The URL has already been trimmed for the caller here, so even a refused call changes `url`;
    // nothing is opened before this check.
    if (访问方式 != 0 && 访问方式 != 1) {
        message_box_own_window(
            utf8_text_to_gbk("【网页_访问】命令的第二个【访问方式】参数有误,请返回修改"));
        return {};
    }
    const bool post = 访问方式 == 1;
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        url = "http://" + url;
    }
    const std::string host = url_host(url);

    platform::http_request_options options;
    options.agent = browser_agent;
    if (!without_blanks(proxy).empty()) {
        options.proxy = std::string(proxy);
    }
    options.host = host;
    // An https address is served over TLS on its default port, since url_port has none for it.
    options.secure = url.starts_with("https://");
    options.port = options.secure ? 0 : url_port(url);
    options.verb = post ? "POST" : "GET";
    options.target = url_path(url);
    options.while_waiting = [] { platform::pump_events(); };
    auto request = open_request(url, std::move(options));
    if (!request) {
        return {};
    }

    // Starts from the caller's own lines; the completed text goes back through `headers` only
    // after sending.
    std::string header_text = headers ? *headers : std::string();
    append_unless_found(header_text, "Accept: ", page_accept_line);
    append_unless_found(header_text, "Referer: ", "Referer: " + url + "\r\n");
    append_unless_found(header_text, "Accept-Language: ", accept_language_line);
    // Content-Length counts the body cut at its first NUL, e.g. "a=1\0xy" sends 3 bytes.
    const std::string_view body = post ? text_part(post_data) : std::string_view();
    // A POST with an empty body sends neither a form type line nor a Content-Length line.
    if (post && !body.empty()) {
        header_text += form_type_line;
        header_text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    append_cookie_line(header_text, cookies);
    request->send(header_text, body);
    if (headers) {
        *headers = header_text;
    }

    std::string result = read_body(*request, read_piece, [] { platform::pump_events(); });
    const std::string raw_headers = raw_header_block(*request, header_buffer);
    // After a redirect, the cookies belong to the host that set them, not to the first one.
    const std::string cookie_address = request->response_address();
    // The request is released once its response address is taken; nothing below reads it.
    request.reset();
    if (response_headers) {
        *response_headers = raw_headers;
    }
    register_response_cookies(raw_headers, cookie_address);

    // Any value other than 1 or 2 returns the raw bytes, NULs included.
    if (charset_conversion == 1) {
        return utf8_text_to_gbk(text_part(result));
    }
    if (charset_conversion == 2) {
        return big5_to_gbk_simplified(text_part(result));
    }
    return result;
}

std::string fetch_page_text(std::string_view url) {
    std::string address(url);
    std::string headers;
    std::string response_headers;
    std::string body = 网页_访问(address, 0, {}, &headers, {}, {}, 0, &response_headers);
    // Keeps only the bytes before the first NUL, e.g. "ab\0c" becomes "ab".
    body.resize(text_part(body).size());
    return body;
}

}  // namespace web
