#pragma once
// Makes the login browser's cookies and the HTTP layer's cookie store one store: a cookie that a
// page sets in the browser is sent by the next request of every client, and cookies that the
// clients receive reach the browser. The browser runs on a profile that keeps nothing on disk, so
// the store's own file is the one copy that outlives the process.
//
// A change is passed on only when it differs from what the other side is known to hold, and the
// browser's echo of a change passed to it is recognised, so no cookie bounces back and forth.
// The browser reports a renewed cookie as a removal and then an add: the store's file is written
// once the browser's changes have settled (and at once when the bridge goes), so that every
// version of the file holds each lasting cookie that a change keeps or replaces. A page that never
// stops changing cookies does not hold the file back: a second after the first change that is not
// written yet, the file is written as soon as no renewal is half done (at most half a second on).
// Cookie values never appear in a log or a message.

#include <QNetworkCookie>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/cookie_store.h"

class QWebEngineProfile;

namespace app {

// The browser's form of a store cookie. A host-only cookie gets no domain: the browser takes the
// host from cookie_origin() then.
QNetworkCookie to_browser_cookie(const platform::cookie& c);
// The store's form of a browser cookie; a domain with a leading dot covers the subdomains.
platform::cookie from_browser_cookie(const QNetworkCookie& c);
// The address a cookie belongs to: https for a secure cookie, else http; the host and the path.
QUrl cookie_origin(const platform::cookie& c);

class browser_cookie_bridge : public QObject {
    Q_OBJECT
  public:
    // Create it on the UI thread after the QApplication and keep it until the last browser page
    // is gone.
    explicit browser_cookie_bridge(platform::cookie_store& store = platform::shared_cookie_store(),
                                   QObject* parent = nullptr);
    ~browser_cookie_bridge() override;

    // The profile for every browser page of the program. The browser engine is loaded only here,
    // on the first call, which hands it every cookie of the store; a run that never shows a page
    // never pays for the engine.
    QWebEngineProfile& profile();

  private:
    struct relay;

    void start_browser();

    void on_store_changed(const platform::cookie& c, bool removed);
    void on_browser_added(const QNetworkCookie& added);
    void on_browser_removed(const QNetworkCookie& removed);
    void send_to_browser(const platform::cookie& c);
    // The browser changes the store: its file waits until the browser's changes settle.
    void store_from_browser(const platform::cookie& c, bool removed);
    void on_held_too_long();
    void write_file();

    platform::cookie_store& store_;
    QTimer settled_;        // runs while the store's saving is put off
    QTimer held_too_long_;  // from the first change that the file does not hold yet
    // Cookies that the browser removed since the last write, whose add has not come yet: renewals
    // under way, by the store's identity of a cookie, with the time of the removal.
    std::map<std::string, std::chrono::steady_clock::time_point> renewals_;
    // The file has been held back too long: it is written once no renewal is under way, or when
    // the renewals under way then have had the time to settle.
    bool overdue_ = false;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::shared_ptr<relay> relay_;
    int listener_id_ = 0;
    // What the browser holds as far as this bridge knows, by the store's identity of a cookie.
    std::map<std::string, platform::cookie> in_browser_;
    // Changes handed to the browser whose echo (added, or removed) has not come back yet, by
    // the whole cookie, with their count.
    std::map<std::string, int> awaited_additions_;
    std::map<std::string, int> awaited_removals_;
};

}  // namespace app
