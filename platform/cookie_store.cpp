/*
 * Keeps cookies in a libcurl share that transfer handles join through attach, with one idle handle
 * used to list the jar and to add lines to it. Direct adds, Set-Cookie lines and
 * note_response_cookies all end in refresh, which compares the unexpired jar with the known map,
 * rewrites the file when a cookie with an expiry changed, and then calls the listeners. The
 * Netscape-format file holds only cookies with an expiry, and the constructor loads those that are
 * unexpired and storable.
 */
#include "platform/cookie_store.h"

#include <curl/curl.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/curl_setup.h"
#include "platform/file_replace.h"

namespace platform {
namespace {

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// An expiry of 0 marks a session cookie, which never expires here; any other time at or before now
// has passed.
bool expired(const cookie& c) {
    return c.expires != 0 && c.expires <= now();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Bytes that cannot stand in a cookie line of a header or of the cookie file.
bool holds_any(std::string_view text, std::string_view extra) {
    // Bytes below 0x20 and DEL always count, along with each byte of extra, so tabs and line
    // breaks are among them.
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || extra.find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A domain with an empty label ("..", a second leading dot) is one that libcurl rewrites on each
// save and load, so the stored cookie would not stay the one that was given.
bool storable(const cookie& c) {
    // Every field is checked by holds_any, so tabs and line breaks are refused and netscape_line
    // never writes a separator inside a field. A leading dot is refused because the file marks
    // include_subdomains with one.
    return !c.name.empty() && !holds_any(c.name, ";= ") && !holds_any(c.value, ";") &&
           !c.domain.empty() && c.domain.front() != '.' &&
           c.domain.find("..") == std::string::npos && !holds_any(c.domain, " /;") &&
           !c.path.empty() && c.path.front() == '/' && !holds_any(c.path, ";");
}

// One line of the Netscape cookie file format, which libcurl reads and writes.
std::string netscape_line(const cookie& c) {
    std::ostringstream line;
    // For domain "example.com" with include_subdomains, path "/", no expiry, name "a" and value
    // "b", the line is ".example.com\tTRUE\t/\tFALSE\t0\ta\tb".
    line << (c.http_only ? "#HttpOnly_" : "") << (c.include_subdomains ? "." : "") << c.domain
         << '\t' << (c.include_subdomains ? "TRUE" : "FALSE") << '\t' << c.path << '\t'
         << (c.secure ? "TRUE" : "FALSE") << '\t' << c.expires << '\t' << c.name << '\t' << c.value;
    return line.str();
}

bool parse_netscape_line(std::string_view line, cookie& c) {
    constexpr std::string_view http_only = "#HttpOnly_";
    // Resetting first keeps the flags of an earlier line from carrying over when the caller reuses
    // c, as the constructor does.
    c = cookie{};
    if (line.starts_with(http_only)) {
        c.http_only = true;
        line.remove_prefix(http_only.size());
    }
    std::array<std::string_view, 7> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The first six fields each end at a tab and the seventh takes the rest of the line, so a
        // line with fewer than six tabs, such as the file's header, fails.
        const std::size_t tab = i + 1 < fields.size() ? line.find('\t') : line.size();
        if (tab == std::string_view::npos) {
            return false;
        }
        fields[i] = line.substr(0, tab);
        line.remove_prefix(std::min(line.size(), tab + 1));
    }
    // One leading dot is dropped; the subdomain flag comes from the TRUE column alone.
    c.domain = fields[0].starts_with('.') ? fields[0].substr(1) : fields[0];
    c.include_subdomains = fields[1] == "TRUE";
    c.path = fields[2];
    c.secure = fields[3] == "TRUE";
    const auto [end, error] =
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), c.expires);
    c.name = fields[5];
    c.value = fields[6];
    // The expiry must be a whole integer, so "" or "12x" rejects the line even though the other
    // fields were filled.
    return error == std::errc() && end == fields[4].data() + fields[4].size();
}

bool is_ip_address(std::string_view host) {
    // A host made only of digits and dots, which an empty host also is, or any host with a colon
    // counts here; cookie_host gives IPv6 hosts without their brackets.
    return host.find_first_not_of("0123456789.") == std::string_view::npos ||
           host.find(':') != std::string_view::npos;
}

// Replaces `file` (mode 0600, in a folder of mode 0700 made when missing) with `text`.
void write_cookie_file(const std::filesystem::path& file, const std::string& text) {
    std::error_code error;
    const auto directory = file.parent_path();
    // Only a missing folder is made and narrowed to its owner; errors are collected in error and
    // not checked.
    if (!directory.empty() && !std::filesystem::exists(directory, error)) {
        std::filesystem::create_directories(directory, error);
        std::filesystem::permissions(directory, std::filesystem::perms::owner_all, error);
    }
    file_replace_options options;
    options.mode = 0600;
    replace_file(file, text, options);
}

}  // namespace

struct cookie_store::impl {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    std::filesystem::path file;
    mutable std::mutex mutex;  // guards `admin`, `known` and the saving state
    CURL* admin = nullptr;     // an idle handle on the share, for listing and adding cookies
    std::map<std::string, cookie> known;
    bool saving_put_off = false;
    bool unsaved = false;  // a lasting cookie changed while saving was put off

    std::mutex listeners_mutex;
    int last_listener = 0;
    std::map<int, listener> listeners;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<impl*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<impl*>(self)->locks[data].unlock();
    }

    // Every cookie of the jar, expired ones included; the caller holds `mutex`.
    std::map<std::string, cookie> read_jar() const {
        std::map<std::string, cookie> jar;
        curl_slist* lines = nullptr;
        if (curl_easy_getinfo(admin, CURLINFO_COOKIELIST, &lines) != CURLE_OK) {
            return jar;
        }
        for (curl_slist* line = lines; line; line = line->next) {
            cookie c;
            // Lines that do not parse are dropped, and when two lines share one identity, emplace
            // keeps the first.
            if (parse_netscape_line(line->data, c)) {
                jar.emplace(cookie_identity(c), std::move(c));
            }
        }
        curl_slist_free_all(lines);
        return jar;
    }

    void save() const {
        if (file.empty()) {
            return;
        }
        std::string text = "# Netscape HTTP Cookie File\n";
        for (const auto& [key, c] : known) {
            // Session cookies are never written, so they last only as long as the process.
            if (c.expires != 0) {
                text += netscape_line(c) + '\n';
            }
        }
        write_cookie_file(file, text);
    }

    // Compares the jar with what was known, saves when a lasting cookie changed and tells the
    // listeners.
    void refresh() {
        // Changes are gathered under mutex, and listeners are called only after both locks are
        // released, so a listener can call list or add without locking a mutex its own thread
        // already holds.
        std::vector<std::pair<cookie, bool>> changes;
        {
            std::lock_guard guard(mutex);
            auto jar = read_jar();
            // Dropping expired entries makes an expiry show as a removal the next time refresh
            // runs.
            std::erase_if(jar, [](const auto& entry) { return expired(entry.second); });
            bool lasting_changed = false;
            // Known cookies that are gone from the jar are reported as removed (true), and the
            // next loop reports new and changed ones (false). A change counts as lasting when the
            // old or the new cookie has an expiry.
            for (const auto& [key, c] : known) {
                if (!jar.contains(key)) {
                    changes.emplace_back(c, true);
                    lasting_changed |= c.expires != 0;
                }
            }
            for (const auto& [key, c] : jar) {
                auto it = known.find(key);
                if (it == known.end() || !(it->second == c)) {
                    changes.emplace_back(c, false);
                    lasting_changed |=
                        c.expires != 0 || (it != known.end() && it->second.expires != 0);
                }
            }
            known = std::move(jar);
            // While saving is put off, only the mark is set, and resume_saving does the writing.
            if (lasting_changed && saving_put_off) {
                unsaved = true;
            } else if (lasting_changed) {
                save();
            }
        }
        if (changes.empty()) {
            return;
        }
        std::map<int, listener> current;
        {
            std::lock_guard guard(listeners_mutex);
            current = listeners;
        }
        for (const auto& [c, removed] : changes) {
            for (const auto& [id, l] : current) {
                l(c, removed);
            }
        }
    }
};

cookie_store::cookie_store(std::filesystem::path file) : impl_(std::make_unique<impl>()) {
    prepare_curl();
    impl_->file = std::move(file);
    impl_->share = curl_share_init();
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &impl::unlock);
    // impl_ stays at one address for the store's life, so the pointer given as user data stays
    // valid.
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    for (auto data : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
        curl_share_setopt(impl_->share, CURLSHOPT_SHARE, data);
    }
    impl_->admin = curl_easy_init();
    curl_easy_setopt(impl_->admin, CURLOPT_SHARE, impl_->share);

    std::lock_guard guard(impl_->mutex);
    if (!impl_->file.empty()) {
        remove_replace_leftovers(impl_->file);
        // A file or folder that others could read since it was last written is closed to them.
        std::error_code error;
        // Only an existing file has its own permissions and its folder's narrowed to the owner.
        if (std::filesystem::exists(impl_->file, error)) {
            std::filesystem::permissions(
                impl_->file,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
            std::filesystem::permissions(impl_->file.parent_path(),
                                         std::filesystem::perms::owner_all, error);
        }
        std::ifstream in(impl_->file, std::ios::binary);
        std::string line;
        cookie c;
        while (std::getline(in, line)) {
            // The header and comment lines fail to parse, and session, expired and unstorable
            // cookies are skipped as well.
            if (parse_netscape_line(line, c) && c.expires != 0 && !expired(c) && storable(c)) {
                curl_easy_setopt(impl_->admin, CURLOPT_COOKIELIST, netscape_line(c).c_str());
            }
        }
    }
    // Starting known from the loaded jar keeps these cookies from counting as changes, or being
    // reported, on the first refresh.
    impl_->known = impl_->read_jar();
}

cookie_store::~cookie_store() {
    // The admin handle is cleaned first so the share is no longer in use when it is cleaned;
    // attached handles must be gone by then as well.
    curl_easy_cleanup(impl_->admin);
    curl_share_cleanup(impl_->share);
}

std::vector<cookie> cookie_store::list() const {
    std::lock_guard guard(impl_->mutex);
    std::vector<cookie> cookies;
    for (auto& [key, c] : impl_->read_jar()) {
        if (!expired(c)) {
            cookies.push_back(std::move(c));
        }
    }
    return cookies;
}

bool cookie_store::add(const cookie& c) {
    if (!storable(c)) {
        return false;
    }
    cookie stored = c;
    // The domain is lowered to match the hosts from cookie_host, while the name, path and value
    // keep their case.
    stored.domain = ascii_lowered(c.domain);
    {
        std::lock_guard guard(impl_->mutex);
        curl_easy_setopt(impl_->admin, CURLOPT_COOKIELIST, netscape_line(stored).c_str());
    }
    // refresh runs after the lock is let go, and it saves and reports the new cookie; false comes
    // only from an unstorable one.
    impl_->refresh();
    return true;
}

bool cookie_store::add_from_response(std::string_view url, std::string_view name,
                                     std::string_view data) {
    const std::string host = cookie_host(url);
    if (host.empty()) {
        return false;
    }
    const bool secure_url =
        url.size() >= 8 && equal_ignoring_ascii_case(url.substr(0, 8), "https://");
    cookie c;
    c.domain = host;
    c.name = trimmed(name);

    // The value is the text before the first ';', and each later ';' starts an attribute: "v;
    // Path=/a; Secure" gives value "v", path "/a" and secure.
    std::size_t at = data.find(';');
    c.value = trimmed(data.substr(0, at));
    bool max_age_given = false;
    while (at != std::string_view::npos) {
        const std::size_t next = data.find(';', at + 1);
        const std::string_view attribute =
            data.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        at = next;
        const std::size_t equals = attribute.find('=');
        const std::string key = ascii_lowered(trimmed(attribute.substr(0, equals)));
        const std::string_view value =
            equals == std::string_view::npos ? "" : trimmed(attribute.substr(equals + 1));
        if (key == "domain" && !value.empty()) {
            const std::string domain =
                ascii_lowered(value.starts_with('.') ? value.substr(1) : value);
            // For host "a.b.example.org", "Domain=.example.org" gives "example.org" with
            // subdomains, while "Domain=ample.org" fails, as does any other domain on an IP host.
            // A failing domain rejects the whole line.
            const bool covers =
                domain == host || (!is_ip_address(host) && host.size() > domain.size() &&
                                   host.ends_with("." + domain));
            if (!covers) {
                return false;
            }
            c.domain = domain;
            c.include_subdomains = true;
        } else if (key == "path" && value.starts_with('/')) {
            c.path = value;
        } else if (key == "secure") {
            c.secure = true;
        } else if (key == "httponly") {
            c.http_only = true;
        } else if (key == "max-age") {
            std::int64_t seconds = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error == std::errc() && end == value.data() + value.size()) {
                // Once a max-age parses, later expires attributes are skipped and an earlier
                // expiry is overwritten, so max-age wins in either order.
                max_age_given = true;
                const std::int64_t start = now();
                // Zero or less gives 1 rather than 0, since 0 marks a session cookie, and 1 has
                // long passed, so the cookie expires at once. Max-Age=60 at time T gives T+60, and
                // sums past INT64_MAX stop there.
                c.expires = seconds <= 0                  ? 1
                            : seconds > INT64_MAX - start ? INT64_MAX
                                                          : start + seconds;
            }
        } else if (key == "expires" && !max_age_given) {
            const std::string date(value);
            const time_t when = curl_getdate(date.c_str(), nullptr);
            if (when != -1) {
                // A date at or before the epoch becomes 1 for the same reason.
                c.expires = when <= 0 ? 1 : static_cast<std::int64_t>(when);
            }
        }
    }
    if (c.secure && !secure_url) {
        return false;  // a secure cookie may only come from an https response
    }
    return add(c);
}

void cookie_store::put_off_saving() {
    std::lock_guard guard(impl_->mutex);
    impl_->saving_put_off = true;
}

void cookie_store::resume_saving() {
    std::lock_guard guard(impl_->mutex);
    impl_->saving_put_off = false;
    // One write covers every lasting change made while saving was put off, and nothing is written
    // when there was none.
    if (std::exchange(impl_->unsaved, false)) {
        impl_->save();
    }
}

int cookie_store::add_listener(listener l) {
    std::lock_guard guard(impl_->listeners_mutex);
    impl_->listeners.emplace(++impl_->last_listener, std::move(l));
    return impl_->last_listener;
}

void cookie_store::remove_listener(int id) {
    std::lock_guard guard(impl_->listeners_mutex);
    impl_->listeners.erase(id);
}

void cookie_store::attach(void* easy_handle, bool use_cookies) const {
    // easy_handle must be a libcurl easy handle; an empty CURLOPT_COOKIEFILE turns on the cookie
    // engine without reading a file.
    curl_easy_setopt(easy_handle, CURLOPT_SHARE, impl_->share);
    if (use_cookies) {
        curl_easy_setopt(easy_handle, CURLOPT_COOKIEFILE, "");
    }
}

void cookie_store::note_response_cookies() {
    // Cookies that responses put in the shared jar are saved and reported only when this or
    // another refresh runs.
    impl_->refresh();
}

std::string cookie_host(std::string_view url) {
    prepare_curl();
    CURLU* parts = curl_url();
    char* host = nullptr;
    std::string result;
    if (parts && curl_url_set(parts, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        result = ascii_lowered(host);
    }
    curl_free(host);
    curl_url_cleanup(parts);
    // A bracketed IPv6 host such as "[::1]" becomes "::1", so is_ip_address sees its colon.
    if (result.size() >= 2 && result.front() == '[' && result.back() == ']') {
        result = result.substr(1, result.size() - 2);
    }
    return result;
}

std::string cookie_identity(const cookie& c) {
    // Value, expiry and the secure and http-only flags are left out, so a new value for
    // "example.com\t+\t/\ta" counts in refresh as a change, not an addition.
    return ascii_lowered(c.domain) + (c.include_subdomains ? "\t+\t" : "\t-\t") + c.path + '\t' +
           c.name;
}

std::filesystem::path user_data_directory() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is absolute; otherwise HOME is used, then the password
    // entry's home, then "/".
    if (data_home && data_home[0] == '/') {
        return std::filesystem::path(data_home) / "velkora";
    }
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".local" / "share" / "velkora";
}

cookie_store& shared_cookie_store() {
    // Never destroyed: an abandoned worker thread may still be using it while the program exits.
    static auto* store = new cookie_store(user_data_directory() / "cookies.txt");
    return *store;
}

}  // namespace platform
