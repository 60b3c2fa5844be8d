/*
 * Serves the fake forum over an http_test_server: each request is mapped to a forum_endpoint by
 * its path alone, then answered under the state's mutex from the configured bar, threads, token,
 * signatures and sessions. The public setters lock the same mutex, and the setters that feed the
 * bar page drop its cached rendering, so the next bar request renders it again. Text that tests
 * configure in UTF-8 is converted to GBK where the page declares GBK, while the account pages stay
 * UTF-8. Delays are not slept here: handle() only sets delay_before_headers on the response, and
 * the server holds the answer back after the lock is released.
 */
#include "tests/support/fake_forum.h"

#include <array>
#include <cstdio>
#include <map>
#include <mutex>

#include "web/code_pages.h"

namespace velkora_test {

namespace {

// Name of the sign-in cookie; account_of() looks only for this name, and login_answer() and
// sign_in() issue values under it.
constexpr std::string_view kSessionCookie = "forum_session";
// Shared by endpoint_of() and replies(), so replies() filters on the same path the router sends to
// the reply endpoint.
constexpr std::string_view kReplyPath = "/f/commit/post/add";

// Value 0 to 15 of one hex digit in either case, -1 for anything else; OR-ing 0x20 lowers an
// uppercase letter, so 'C' and 'c' both give 12.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

// Percent escapes undone, '+' read as a blank; the bytes as they were.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape is taken only when two hex digits follow; a malformed one such as "%g1" or a
        // trailing "%4" is copied as it stands. Example: "a%2Fb+c" gives "a/b c".
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
            hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            // Skips the two digits just consumed; the loop's ++i then steps past the second.
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

std::string percent_encode_address(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ':' || c == '/') {
            char escape[4];
            // Four bytes hold the three characters of "%XX" and snprintf's terminating NUL.
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Escapes the four characters that could end a double-quoted attribute or open markup; single
// quotes and every other byte pass through unchanged.
std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A JSON string body: ASCII as it stands (quote and backslash escaped), the rest as \u escapes
// of its UTF-16 units.
std::string json_escape(std::string_view utf8) {
    // The UTF-16 text is read as little-endian byte pairs, low byte first; the loop bound skips a
    // trailing odd byte.
    const std::string utf16 = web::utf8_to_utf16(utf8);
    std::string out;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(utf16[i]) |
                              static_cast<unsigned>(static_cast<unsigned char>(utf16[i + 1])) << 8;
        if (unit == '"' || unit == '\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unit);
            out += escape;
        }
    }
    return out;
}

std::string gbk(std::string_view utf8) {
    return web::utf8_text_to_gbk(utf8);
}

// A reply count of decimal digits, one more: the carry runs on as far as the count needs, so a
// count of any length gives its successor. "" for any other text.
std::string count_plus_one(std::string count) {
    // Rejects empty text and any non-digit, including a sign or blank, so the empty result marks a
    // count that has no successor.
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    // Walks from the last digit: "18" becomes "19", while "199" turns its trailing 9s to 0 and
    // stops at the 1, giving "200".
    for (auto digit = count.rbegin(); digit != count.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return count;
        }
        *digit = '0';
    }
    // Every digit was 9 and is now 0, so a leading 1 is added: "999" gives "1000".
    return "1" + count;
}

// The value of `key` in a query or form, percent-escapes kept.
std::optional<std::string> field_of(std::string_view fields, std::string_view key) {
    // Splits on '&' and compares each name exactly, without decoding it; the first match wins.
    // With key "tid", "a=1&tid=77" gives "77", while a bare "tid" or "tid=" both give "".
    while (!fields.empty()) {
        const auto amp = fields.find('&');
        const std::string_view pair = fields.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == key) {
            return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        fields.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Every page and JSON answer is a 200 whose Content-Type names the charset its body is written in.
response page(std::string body, std::string_view charset) {
    return response::text(200, std::move(body), "text/html; charset=" + std::string(charset));
}

response json(std::string body) {
    return response::text(200, std::move(body), "application/json; charset=utf-8");
}

// What a page without any of the markers looks like.
response wrong_page() {
    // Used for every endpoint alike when its behaviour is wrong, including the JSON endpoints, and
    // declared GBK like the forum pages.
    return page("<html><body><p>busy, try later</p></body></html>", "GBK");
}

}  // namespace

// Everything the handler reads or writes, guarded by mu: the server calls handle() on its worker
// threads while the test thread calls the setters. port is written once in the constructor, before
// the handler is installed.
struct fake_forum::state {
    std::mutex mu;
    std::uint16_t port = 0;
    std::string bar;
    std::string fid = "1001";
    std::vector<forum_thread> threads;
    // Zero means no filler; otherwise the minimum byte length of the rendered bar page.
    std::size_t bar_page_size = 0;
    std::shared_ptr<const std::string> bar_page;  // the rendered page, until the list changes
    std::string tbs = "5f3c0e21b1a94d7a8e6c2b90d4f1a3e7";
    int reply_error = 0;
    std::optional<std::string> reply_answer;
    bool count_replies = false;
    std::vector<forum_signature> signatures;
    bool require_sign_in = false;
    // One entry per forum_endpoint, indexed by the enumerator's value, so the array size must
    // match the enumerator count.
    std::array<forum_behaviour, 7> behaviours{};
    std::chrono::milliseconds delay_for_all{0};
    std::string account_name = "velkora_tester";
    std::map<std::string, std::string, std::less<>> sessions;  // cookie value -> account name
    // Counts sessions so each new cookie value differs from every earlier one on this forum.
    int session_count = 0;

    response handle(const recorded_request& req);

    // The authority redirects point at: the request's own Host header, or the loopback address
    // with this port when the request sent none.
    std::string host(const recorded_request& req) const {
        const std::string given = req.header("Host");
        return given.empty() ? "127.0.0.1:" + std::to_string(port) : given;
    }

    // The account name of the request's sign-in cookie; nullopt when it carries none.
    std::optional<std::string> account_of(const recorded_request& req) const {
        // Scans every header line named exactly "Cookie" and each cookie in it; the first
        // forum_session value that is a registered session wins, and unknown values are skipped
        // rather than ending the search.
        for (const auto& line : req.header_lines) {
            const auto colon = line.find(':');
            if (colon == std::string::npos || line.compare(0, colon, "Cookie") != 0) {
                continue;
            }
            std::string_view cookies(line);
            cookies.remove_prefix(colon + 1);
            while (!cookies.empty()) {
                // Skips separators between cookies, so "a=1; forum_session=s1x8080k" yields
                // "forum_session=s1x8080k" as the second cookie.
                while (!cookies.empty() && (cookies.front() == ' ' || cookies.front() == ';')) {
                    cookies.remove_prefix(1);
                }
                const auto end = cookies.find(';');
                const std::string_view cookie = cookies.substr(0, end);
                const auto eq = cookie.find('=');
                if (eq != std::string_view::npos && cookie.substr(0, eq) == kSessionCookie) {
                    const auto it = sessions.find(cookie.substr(eq + 1));
                    if (it != sessions.end()) {
                        return it->second;
                    }
                }
                // Leaves the ';' in place for the skip loop above; on the last cookie it empties
                // the view and ends the loop.
                cookies.remove_prefix(end == std::string_view::npos ? cookies.size() : end);
            }
        }
        return std::nullopt;
    }

    std::string new_session(std::string name) {
        // The first session on a forum listening on port 40000 gets "s1x40000k"; the value maps to
        // the account name that the centre page shows.
        const std::string value =
            "s" + std::to_string(++session_count) + "x" + std::to_string(port) + "k";
        sessions.emplace(value, std::move(name));
        return value;
    }

    // A thread with the defaults of its empty page fields filled in.
    forum_thread completed(forum_thread t) const {
        if (t.kw.empty()) {
            t.kw = bar;
        }
        if (t.floor_num.empty()) {
            // The floor of the next reply: "8" gives "9", and a reply count that is not plain
            // digits leaves floor_num empty.
            t.floor_num = count_plus_one(t.reply_count);
        }
        if (t.fid.empty()) {
            t.fid = fid;
        }
        if (t.tid.empty()) {
            t.tid = t.id;
        }
        if (t.rich_text.empty()) {
            t.rich_text = "1";
        }
        return t;
    }

    std::shared_ptr<const std::string> render_bar_page() {
        // The response body shares this const string, so a page already sent is never altered; a
        // change only drops the pointer and a new page is rendered.
        if (bar_page) {
            return bar_page;
        }
        // Markup is ASCII and appended as is; only the bar name, the titles and the fixed Chinese
        // text pass through gbk(). The reply count is written unescaped twice, in the span's title
        // and as its text.
        std::string html = "<html><head><meta charset=\"gbk\"><title>" + gbk(html_escape(bar)) +
                           gbk("吧</title></head><body>\r\n<ul class=\"threads\">\r\n");
        for (const auto& t : threads) {
            html += "<li class=\"thread\"><span class=\"count\" title=\"" + t.reply_count +
                    gbk("个回复\">") + t.reply_count + "</span> <a href=\"/p/" + t.id +
                    "\" target=\"_blank\">" + gbk(html_escape(t.title)) + "</a></li>\r\n";
        }
        html += "</ul>\r\n";
        constexpr std::string_view tail = "</body></html>\r\n";
        // Pads only when the page would be shorter than bar_page_size, making it exactly that
        // long; a longer page is left as it is. Example: size 1000 with 900 bytes before the
        // 16-byte tail leaves filler 84: "<!--", 77 'z's and "-->".
        if (html.size() + tail.size() < bar_page_size) {
            const std::size_t filler = bar_page_size - html.size() - tail.size();
            if (filler >= 7) {
                html += "<!--" + std::string(filler - 7, 'z') + "-->";
            } else {
                // Fewer than 7 bytes cannot hold an empty comment, so the gap is filled with
                // newlines instead.
                html.append(filler, '\n');
            }
        }
        html += tail;
        bar_page = std::make_shared<const std::string>(std::move(html));
        return bar_page;
    }

    response bar_page_answer(const recorded_request& req) {
        // kw is decoded to bytes and compared with the GBK form of the bar name, so only a
        // GBK-encoded kw matches; an empty bar answers every kw.
        const std::string kw = percent_decode(field_of(req.query(), "kw").value_or(""));
        if (!bar.empty() && kw != gbk(bar)) {
            // A mismatched kw still gets a 200, with the decoded kw echoed in the title and no
            // thread list.
            return page("<html><head><title>" + html_escape(kw) +
                            "</title></head><body><p>no such bar</p></body></html>",
                        "GBK");
        }
        response r = page("", "GBK");
        // The cached page becomes the body through the shared pointer, so a large filler page is
        // not copied per request.
        r.body = render_bar_page();
        return r;
    }

    response thread_page_answer(const recorded_request& req) {
        // Reached only for paths starting with "/p/", so substr(3) is the id: "/p/7003" gives
        // "7003", and path() has already dropped the query.
        const std::string id = req.path().substr(3);
        for (const auto& listed : threads) {
            if (listed.id != id) {
                continue;
            }
            // Defaults are filled on a copy for this page only; the stored thread keeps its empty
            // fields, so when its reply count changes the floor_num shown changes too.
            const forum_thread t = completed(listed);
            // thread_data holds single-quoted values: kw is converted to GBK, and the other fields
            // are written as stored, without escaping.
            return page("<html><head><meta charset=\"gbk\"><title>" + gbk(html_escape(t.title)) +
                            "_" + gbk(html_escape(bar)) + gbk("吧</title></head><body>\r\n<h1>") +
                            gbk(html_escape(t.title)) +
                            "</h1>\r\n<script>\r\nvar thread_data = {kw:'" + gbk(t.kw) +
                            "',floor_num:'" + t.floor_num + "',fid:'" + t.fid + "',rich_text:'" +
                            t.rich_text + "',tid:'" + t.tid +
                            "'};\r\n</script>\r\n</body></html>\r\n",
                        "GBK");
        }
        // An unknown id gets a real 404 rather than the wrong page.
        response r = page("<html><body><p>this thread is gone</p></body></html>", "GBK");
        r.status = 404;
        r.reason = "Not Found";
        return r;
    }

    response reply_answer_for(const recorded_request& req) {
        // Checks run in order: missing sign-in, then a raw answer, then a configured error, and
        // only then the success path, which is the only one that changes reply counts.
        if (require_sign_in && !account_of(req)) {
            return json(R"({"no":4,"err_code":4,"error":"not signed in","data":{}})");
        }
        if (reply_answer) {
            return json(*reply_answer);
        }
        if (reply_error != 0) {
            const std::string no = std::to_string(reply_error);
            return json(R"({"no":)" + no + R"(,"err_code":)" + no +
                        R"(,"error":"reply refused","data":{}})");
        }
        // tid is taken still percent-encoded and echoed that way in the answer.
        const std::string tid = field_of(req.body, "tid").value_or("");
        if (count_replies) {
            // Matches on the completed tid, so a thread without its own tid is found by its id;
            // every thread with that tid is counted, and one whose count is not plain digits is
            // skipped. A changed count drops the cached bar page.
            for (auto& t : threads) {
                std::string next = count_plus_one(t.reply_count);
                if (completed(t).tid == tid && !next.empty()) {
                    t.reply_count = std::move(next);
                    bar_page.reset();
                }
            }
        }
        return json(R"({"no":0,"err_code":0,"error":null,"data":{"tid":")" + tid + R"("}})");
    }

    response sign_list_answer(const recorded_request& req) const {
        if (require_sign_in && !account_of(req)) {
            return json(R"({"no":1,"error":"not signed in","data":[]})");
        }
        std::string out = R"({"no":0,"error":"","data":[)";
        for (std::size_t i = 0; i < signatures.size(); ++i) {
            // Each signature becomes {"id":<id>,"name":"...","in_use":0}, with the id unquoted and
            // unchanged; no signatures give "data":[].
            out += (i == 0 ? "" : ",") + std::string(R"({"id":)") + signatures[i].id +
                   R"(,"name":")" + json_escape(signatures[i].name) + R"(","in_use":0})";
        }
        return json(out + "]}");
    }

    response centre_answer(const recorded_request& req) const {
        const auto account = account_of(req);
        // Only the signed-in page carries the user div with the escaped account name; without a
        // session it shows a link to /?login instead.
        if (!account) {
            return page(
                "<html><head><meta charset=\"utf-8\"><title>个人中心</title></head><body>\r\n"
                "<p>请先<a href=\"/?login\">登录</a></p>\r\n</body></html>\r\n",
                "utf-8");
        }
        return page(
            "<html><head><meta charset=\"utf-8\"><title>个人中心</title></head><body>\r\n"
            "<div class=\"user\"><a href=\"/center?from=pp\">" +
                html_escape(*account) +
                " 的主页</a></div>\r\n<a href=\"/logout\">退出</a>\r\n</body></html>\r\n",
            "utf-8");
    }

    // Three steps share this endpoint: '/' redirects to the form address with the same u; a POST
    // with a non-empty username registers a session, sets the cookie and redirects to /center;
    // anything else, including a POST with an empty username, gets the form. The password is never
    // read.
    response login_answer(const recorded_request& req) {
        const std::string u = field_of(req.query(), "u").value_or("");
        // u is carried still percent-encoded, so the form address equals login_form_url() when the
        // start request came from login_start_url().
        const std::string form_target = "/v2/?login&fr=old&u=" + u;
        if (req.path() == "/") {
            // An absolute redirect built from the request's Host, so it points back at whatever
            // authority the client used.
            return response::redirect(302, "http://" + host(req) + form_target);
        }
        if (req.method == "POST") {
            const std::string name = percent_decode(field_of(req.body, "username").value_or(""));
            if (!name.empty()) {
                response r = response::redirect(302, "http://" + host(req) + "/center");
                // Path=/ makes the browser send the cookie with every later request to this host.
                r.with_header("Set-Cookie: " + std::string(kSessionCookie) + "=" +
                              new_session(name) + "; Path=/; HttpOnly");
                return r;
            }
        }
        // The login window shows only the part of the page from 264 px across and 48 px down,
        // over its client area of 573 x 414: the form is placed in that part.
        return page(
            "<html><head><meta charset=\"utf-8\"><title>登录</title><style>\r\n"
            "body { margin: 0; font: 14px sans-serif; }\r\n"
            "form { position: absolute; left: 264px; top: 48px; width: 573px; height: 414px;"
            " display: flex; flex-direction: column; justify-content: center;"
            " align-items: center; gap: 12px; }\r\n"
            "input, button { width: 240px; height: 32px; box-sizing: border-box; font: inherit; }"
            "\r\n</style></head><body>\r\n"
            "<form method=\"post\" action=\"" +
                html_escape(form_target) +
                "\">\r\n<input name=\"username\" placeholder=\"用户名\">\r\n"
                "<input name=\"password\" type=\"password\" placeholder=\"密码\">\r\n"
                "<button type=\"submit\">登录</button>\r\n</form>\r\n</body></html>\r\n",
            "utf-8");
    }
};

namespace {

// Routes by path alone, ignoring the method: a GET to the reply path still reaches the reply
// endpoint. The login endpoint is '/' with a query beginning "login", or the path /v2/ with any
// query.
std::optional<forum_endpoint> endpoint_of(const recorded_request& req) {
    const std::string path = req.path();
    if (path == "/f") {
        return forum_endpoint::bar_page;
    }
    if (path.starts_with("/p/")) {
        return forum_endpoint::thread_page;
    }
    if (path == "/dc/common/tbs") {
        return forum_endpoint::token;
    }
    if (path == kReplyPath) {
        return forum_endpoint::reply;
    }
    if (path == "/f/user/sign_list") {
        return forum_endpoint::sign_list;
    }
    if (path == "/center") {
        return forum_endpoint::centre;
    }
    if ((path == "/" && req.query().starts_with("login")) || path == "/v2/") {
        return forum_endpoint::login;
    }
    return std::nullopt;
}

}  // namespace

response fake_forum::state::handle(const recorded_request& req) {
    const auto endpoint = endpoint_of(req);
    // Unrouted paths get a 404 without taking the lock.
    if (!endpoint) {
        return response::not_found();
    }
    // Held for the whole answer, so a setter never changes state mid-render; the delay itself is
    // applied later by the server, outside this lock.
    std::lock_guard lock(mu);
    const forum_behaviour& how = behaviours[static_cast<std::size_t>(*endpoint)];
    response r;
    // wrong replaces the answer of any endpoint, skipping its sign-in check and reply counting.
    if (how.wrong) {
        r = wrong_page();
    } else {
        switch (*endpoint) {
            case forum_endpoint::bar_page:
                r = bar_page_answer(req);
                break;
            case forum_endpoint::thread_page:
                r = thread_page_answer(req);
                break;
            case forum_endpoint::token:
                r = json(R"({"tbs":")" + tbs + R"(","is_login":)" + (account_of(req) ? "1" : "0") +
                         "}");
                break;
            case forum_endpoint::reply:
                r = reply_answer_for(req);
                break;
            case forum_endpoint::sign_list:
                r = sign_list_answer(req);
                break;
            case forum_endpoint::centre:
                r = centre_answer(req);
                break;
            case forum_endpoint::login:
                r = login_answer(req);
                break;
        }
    }
    // silent overrides any delay and holds the answer until the server stops; otherwise the
    // endpoint's delay and the global one add up, e.g. 200 ms and 50 ms hold the headers back for
    // 250 ms.
    r.delay_before_headers = how.silent ? until_stopped : how.delay + delay_for_all;
    return r;
}

fake_forum::fake_forum() : fake_forum(listen_port{}) {}

fake_forum::fake_forum(listen_port port)
    : state_(std::make_shared<state>()), server_(std::make_unique<http_test_server>(port)) {
    // The port actually bound, set before the handler is installed, so handle() always sees it.
    state_->port = server_->port();
    server_->set_handler([s = state_](const recorded_request& req) { return s->handle(req); });
}

fake_forum::~fake_forum() {
    // Stops the server first, so no worker thread is still inside handle() when the members go
    // away.
    server_->stop();
}

std::string fake_forum::host() const {
    return server_->host_port();
}

std::uint16_t fake_forum::port() const {
    return server_->port();
}

http_test_server& fake_forum::server() {
    return *server_;
}

void fake_forum::set_bar(std::string name, std::string fid) {
    std::lock_guard lock(state_->mu);
    state_->bar = std::move(name);
    state_->fid = std::move(fid);
    // Every setter that feeds the bar page drops the cached page under the lock, so the next bar
    // request renders it again.
    state_->bar_page.reset();
}

void fake_forum::set_threads(std::vector<forum_thread> threads) {
    std::lock_guard lock(state_->mu);
    state_->threads = std::move(threads);
    state_->bar_page.reset();
}

void fake_forum::add_thread(forum_thread thread) {
    std::lock_guard lock(state_->mu);
    state_->threads.push_back(std::move(thread));
    state_->bar_page.reset();
}

void fake_forum::set_bar_page_size(std::size_t bytes) {
    std::lock_guard lock(state_->mu);
    state_->bar_page_size = bytes;
    state_->bar_page.reset();
}

void fake_forum::set_token(std::string tbs) {
    std::lock_guard lock(state_->mu);
    state_->tbs = std::move(tbs);
}

void fake_forum::set_reply_error(int no) {
    std::lock_guard lock(state_->mu);
    state_->reply_error = no;
}

void fake_forum::set_reply_answer(std::optional<std::string> raw) {
    std::lock_guard lock(state_->mu);
    state_->reply_answer = std::move(raw);
}

void fake_forum::set_count_replies(bool on) {
    std::lock_guard lock(state_->mu);
    state_->count_replies = on;
}

void fake_forum::set_signatures(std::vector<forum_signature> signatures) {
    std::lock_guard lock(state_->mu);
    state_->signatures = std::move(signatures);
}

void fake_forum::set_require_sign_in(bool on) {
    std::lock_guard lock(state_->mu);
    state_->require_sign_in = on;
}

void fake_forum::set_behaviour(forum_endpoint endpoint, forum_behaviour behaviour) {
    std::lock_guard lock(state_->mu);
    state_->behaviours[static_cast<std::size_t>(endpoint)] = behaviour;
}

void fake_forum::set_delay_for_all(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mu);
    state_->delay_for_all = delay;
}

void fake_forum::set_account_name(std::string name) {
    std::lock_guard lock(state_->mu);
    state_->account_name = std::move(name);
}

std::string fake_forum::sign_in_cookie_name() const {
    return std::string(kSessionCookie);
}

std::string fake_forum::sign_in(std::string account_name) {
    std::lock_guard lock(state_->mu);
    // An empty name takes the configured account name; the value returned is the cookie value to
    // send under sign_in_cookie_name().
    return state_->new_session(account_name.empty() ? state_->account_name
                                                    : std::move(account_name));
}

std::string fake_forum::login_start_url() const {
    return "http://" + host() +
           "/?login&u=" + percent_encode_address("http://" + host() + "/center");
}

std::string fake_forum::login_form_url() const {
    return "http://" + host() +
           "/v2/?login&fr=old&u=" + percent_encode_address("http://" + host() + "/center");
}

std::vector<recorded_request> fake_forum::replies() const {
    std::vector<recorded_request> out;
    // requests() returns a copy of the server's log, so moving elements out of it leaves the log
    // intact; POSTs to the reply path are kept in arrival order.
    for (auto& req : server_->requests()) {
        if (req.method == "POST" && req.path() == kReplyPath) {
            out.push_back(std::move(req));
        }
    }
    return out;
}

std::vector<std::string> fake_forum::requested_targets() const {
    std::vector<std::string> targets;
    for (const auto& req : server_->requests()) {
        targets.push_back(req.target);
    }
    return targets;
}

std::optional<std::string> fake_forum::form_value(std::string_view form, std::string_view key) {
    // The same lookup the fake applies to its own forms, so tests read values exactly as the fake
    // did, still percent-encoded.
    return field_of(form, key);
}

// The sample bar has fid 52 and five threads, two of them with 8 replies; reply counting is on, so
// replies made by hand show on the bar page.
void fake_forum::load_sample() {
    set_bar("编程", "52");
    set_threads({
        {.id = "7001", .reply_count = "18", .title = "十八个回复的帖子"},
        {.id = "7002", .reply_count = "28", .title = "又一个干扰帖"},
        {.id = "7003", .reply_count = "8", .title = "第十楼在这里"},
        {.id = "7004", .reply_count = "0", .title = "还没有人回复"},
        {.id = "7005", .reply_count = "8", .title = "另一个八回复的帖子"},
    });
    set_signatures({{"3101", "默认签名"}, {"3102", "Velkora 测试"}, {"3103", "第三个签名"}});
    set_count_replies(true);
}

}  // namespace velkora_test
