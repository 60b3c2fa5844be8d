#pragma once
// The cookie store behind every HTTP request of the process, and with it the name and TLS session
// caches that all requests share. Responses add their cookies to it and requests send what it holds
// for their host. Cookies with an expiry outlive the process in a file that only the user can read
// (replaced whole on every change); session cookies end with the process. Cookie values never
// appear in a log, a message or an error text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct cookie {
    std::string domain;  // without a leading dot
    bool include_subdomains = false;
    std::string path = "/";
    bool secure = false;
    bool http_only = false;
    std::int64_t expires = 0;  // Unix time; 0: a session cookie
    std::string name;
    std::string value;

    bool operator==(const cookie&) const = default;
};

class cookie_store {
  public:
    // Called on the thread that made the change, without any lock of the store held; `removed`
    // is true when the cookie went away (deleted or expired by a response).
    using listener = std::function<void(const cookie& changed, bool removed)>;

    // `file`: where cookies with an expiry are kept; empty: nowhere.
    explicit cookie_store(std::filesystem::path file);
    ~cookie_store();
    cookie_store(const cookie_store&) = delete;
    cookie_store& operator=(const cookie_store&) = delete;

    // Every unexpired cookie.
    std::vector<cookie> list() const;

    // Adds or replaces the cookie with the same domain, path and name; an expiry in the past
    // removes it. False when the cookie cannot be stored (no name, or bytes a header cannot hold).
    bool add(const cookie& c);

    // Adds a cookie for `url` ("http://host" or "https://host...") the way a response line
    // "Set-Cookie: name=data" would; `data` holds the value and its attributes. The cookie belongs
    // to cookie_host(url); an address without a host that can be read, or a domain attribute that
    // does not cover the host, makes it refused (false).
    bool add_from_response(std::string_view url, std::string_view name, std::string_view data);

    // While saving is put off, the file is not written; resuming writes it once when a lasting
    // cookie changed meanwhile. A run of changes that belong together (a cookie replaced as a
    // removal followed by an add) is then one write, and no version of the file lacks the cookie.
    void put_off_saving();
    void resume_saving();

    int add_listener(listener l);
    void remove_listener(int id);

    // For the HTTP layer: puts a request (a libcurl easy handle) on the shared store and caches,
    // with the cookie engine switched on when `use_cookies`.
    void attach(void* easy_handle, bool use_cookies) const;

    // For the HTTP layer: a response set cookies; saves and tells the listeners what changed.
    void note_response_cookies();

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// The host that a response from `url` files its cookies under, read as libcurl reads the address
// (a user name before the host is no part of it): letters in lower case, an IPv6 address without
// its brackets, as the store matches it against requests; empty when `url` has no host that can
// be read.
std::string cookie_host(std::string_view url);

// What makes a cookie one of its own in a store: its domain (letters folded), whether it covers
// subdomains, its path and its name. Adding a cookie with the same identity replaces it.
std::string cookie_identity(const cookie& c);

// $XDG_DATA_HOME/velkora, else ~/.local/share/velkora.
std::filesystem::path user_data_directory();

// The store of the process, keeping its cookies in user_data_directory()/cookies.txt; made at
// first use, so a test that changes XDG_DATA_HOME before then keeps it in its own directory.
cookie_store& shared_cookie_store();

}  // namespace platform
