#include "app/browser_cookie_bridge.h"

#include <QDateTime>
#include <QThread>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/ascii_case.h"

namespace app {
namespace {

// The whole cookie, to recognise a change coming back.
std::string fingerprint(const platform::cookie& c) {
    return platform::cookie_identity(c) + '\t' + (c.secure ? "s" : "-") +
           (c.http_only ? "h" : "-") + '\t' + std::to_string(c.expires) + '\t' + c.value;
}

// Takes one awaited echo off `awaited`; false when none was awaited.
bool take(std::map<std::string, int>& awaited, const std::string& fp) {
    const auto it = awaited.find(fp);
    if (it == awaited.end()) {
        return false;
    }
    if (--it->second == 0) {
        awaited.erase(it);
    }
    return true;
}

}  // namespace

QNetworkCookie to_browser_cookie(const platform::cookie& c) {
    QNetworkCookie out(QByteArray::fromStdString(c.name), QByteArray::fromStdString(c.value));
    if (c.include_subdomains) {
        out.setDomain(QString::fromStdString("." + c.domain));
    }
    out.setPath(QString::fromStdString(c.path));
    out.setSecure(c.secure);
    out.setHttpOnly(c.http_only);
    if (c.expires != 0) {
        out.setExpirationDate(QDateTime::fromSecsSinceEpoch(c.expires, Qt::UTC));
    }
    return out;
}

platform::cookie from_browser_cookie(const QNetworkCookie& c) {
    platform::cookie out;
    std::string domain = c.domain().toStdString();
    out.include_subdomains = domain.starts_with('.');
    out.domain = platform::ascii_lowered(out.include_subdomains ? domain.substr(1) : domain);
    out.path = c.path().isEmpty() ? "/" : c.path().toStdString();
    out.secure = c.isSecure();
    out.http_only = c.isHttpOnly();
    if (c.expirationDate().isValid()) {
        // An expiry at or before the epoch still means "expired", never "session".
        out.expires = std::max<std::int64_t>(c.expirationDate().toSecsSinceEpoch(), 1);
    }
    out.name = c.name().toStdString();
    out.value = c.value().toStdString();
    return out;
}

QUrl cookie_origin(const platform::cookie& c) {
    QUrl origin;
    origin.setScheme(c.secure ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(QString::fromStdString(c.domain));
    origin.setPath(QString::fromStdString(c.path));
    return origin;
}

// Carries store changes to the bridge: the store may call its listeners on any thread, and
// after the bridge is gone.
struct browser_cookie_bridge::relay {
    std::mutex mutex;
    browser_cookie_bridge* bridge = nullptr;
};

// Long enough for the add that follows a removal (it comes within some tens of milliseconds), also
// on a busy machine; a removal without its add for that long stands.
constexpr std::chrono::milliseconds settle_time{500};
// How long changes that keep coming may hold the file back, but for a renewal under way then.
constexpr std::chrono::milliseconds longest_hold{1000};

browser_cookie_bridge::browser_cookie_bridge(platform::cookie_store& store, QObject* parent)
    : QObject(parent), store_(store), relay_(std::make_shared<relay>()) {
    settled_.setSingleShot(true);
    settled_.setInterval(settle_time);
    connect(&settled_, &QTimer::timeout, this, &browser_cookie_bridge::write_file);
    held_too_long_.setSingleShot(true);
    connect(&held_too_long_, &QTimer::timeout, this, &browser_cookie_bridge::on_held_too_long);
}

browser_cookie_bridge::~browser_cookie_bridge() {
    if (settled_.isActive()) {
        store_.resume_saving();
    }
    if (!profile_) {
        return;
    }
    {
        std::lock_guard lock(relay_->mutex);
        relay_->bridge = nullptr;
    }
    store_.remove_listener(listener_id_);
    profile_->cookieStore()->disconnect(this);
}

QWebEngineProfile& browser_cookie_bridge::profile() {
    if (!profile_) {
        start_browser();
    }
    return *profile_;
}

void browser_cookie_bridge::start_browser() {
    profile_ = std::make_unique<QWebEngineProfile>();  // no storage name: off the record
    relay_->bridge = this;
    QWebEngineCookieStore* browser_store = profile_->cookieStore();
    connect(browser_store, &QWebEngineCookieStore::cookieAdded, this,
            &browser_cookie_bridge::on_browser_added);
    connect(browser_store, &QWebEngineCookieStore::cookieRemoved, this,
            &browser_cookie_bridge::on_browser_removed);

    listener_id_ = store_.add_listener([r = relay_](const platform::cookie& c, bool removed) {
        std::unique_lock lock(r->mutex);
        browser_cookie_bridge* bridge = r->bridge;
        if (!bridge) {
            return;
        }
        if (QThread::currentThread() == bridge->thread()) {
            lock.unlock();
            bridge->on_store_changed(c, removed);
            return;
        }
        // Posted to the bridge: dropped unseen if the bridge goes away first.
        QMetaObject::invokeMethod(
            bridge, [bridge, c, removed] { bridge->on_store_changed(c, removed); },
            Qt::QueuedConnection);
    });
    for (const platform::cookie& c : store_.list()) {
        on_store_changed(c, false);
    }
}

void browser_cookie_bridge::on_store_changed(const platform::cookie& c, bool removed) {
    const auto known = in_browser_.find(platform::cookie_identity(c));
    if (removed) {
        if (known == in_browser_.end()) {
            return;
        }
        const platform::cookie held = known->second;
        in_browser_.erase(known);
        ++awaited_removals_[fingerprint(held)];
        profile_->cookieStore()->deleteCookie(to_browser_cookie(held), cookie_origin(held));
        return;
    }
    if (known != in_browser_.end() && known->second == c) {
        return;
    }
    send_to_browser(c);
}

void browser_cookie_bridge::send_to_browser(const platform::cookie& c) {
    const auto [held, is_new] = in_browser_.try_emplace(platform::cookie_identity(c), c);
    if (!is_new) {
        ++awaited_removals_[fingerprint(held->second)];  // the browser drops what it replaces
        held->second = c;
    }
    ++awaited_additions_[fingerprint(c)];
    profile_->cookieStore()->setCookie(to_browser_cookie(c), cookie_origin(c));
}

void browser_cookie_bridge::on_browser_added(const QNetworkCookie& added) {
    const platform::cookie c = from_browser_cookie(added);
    if (take(awaited_additions_, fingerprint(c))) {
        return;
    }
    in_browser_[platform::cookie_identity(c)] = c;
    // The store tells its listeners at once, on this thread; the cookie is known by then.
    store_from_browser(c, false);
}

void browser_cookie_bridge::on_browser_removed(const QNetworkCookie& removed) {
    platform::cookie c = from_browser_cookie(removed);
    if (take(awaited_removals_, fingerprint(c))) {
        return;
    }
    const auto known = in_browser_.find(platform::cookie_identity(c));
    if (known == in_browser_.end() || !(known->second == c)) {
        return;  // an older version, already replaced
    }
    in_browser_.erase(known);
    c.expires = 1;  // an expiry in the past removes it from the store
    store_from_browser(c, true);
}

void browser_cookie_bridge::store_from_browser(const platform::cookie& c, bool removed) {
    store_.put_off_saving();
    if (!held_too_long_.isActive()) {
        held_too_long_.start(longest_hold);
    }
    settled_.start();
    const std::string identity = platform::cookie_identity(c);
    if (removed) {
        renewals_[identity] = std::chrono::steady_clock::now();
    } else {
        renewals_.erase(identity);
    }
    store_.add(c);
    if (overdue_ && renewals_.empty()) {
        write_file();
    }
}

void browser_cookie_bridge::on_held_too_long() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(renewals_, [now](const auto& r) { return now - r.second >= settle_time; });
    // A second wait would let renewals that overlap without end hold the file back for ever.
    if (renewals_.empty() || overdue_) {
        write_file();
        return;
    }
    // Written with the add that ends the renewals under way now, or once their removals stand.
    overdue_ = true;
    std::chrono::steady_clock::time_point latest = now;
    for (const auto& [identity, removed_at] : renewals_) {
        latest = std::max(latest, removed_at + settle_time);
    }
    held_too_long_.start(std::chrono::ceil<std::chrono::milliseconds>(latest - now));
}

void browser_cookie_bridge::write_file() {
    settled_.stop();
    held_too_long_.stop();
    overdue_ = false;
    renewals_.clear();
    store_.resume_saving();
}

}  // namespace app
