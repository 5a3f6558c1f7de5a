// Turns a link to the application store into a plain "http" link on the
// store's main host, which the system opens directly. Links on the store's
// own hosts are rebuilt at once and handed to the system; links that may
// lead there through redirects (the affiliate redirect host, "itms" links
// elsewhere) are followed first, and the link that answered the last
// redirect, rebuilt, goes to the delegate. A cleaner that resolves keeps
// itself alive until it has reported (or is cancelled).
#pragma once

#include "platform/base/Object.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"

namespace zapri {

class ZapriITunesURLCleaner;

class ZapriITunesURLCleanerDelegate : public virtual platform::CanMakeWeakPtr {
public:
    virtual ~ZapriITunesURLCleanerDelegate() = default;
    // Once per cleaner that resolved: the cleaned link, or the link as it
    // was given when it could not be followed.
    virtual void cleanerDidGenerateURL(ZapriITunesURLCleaner&, const platform::URL&) = 0;
};

class ZapriITunesURLCleaner final : public platform::Object, public platform::URLConnectionClient {
public:
    // A link is followed through at most this many redirects and for at
    // most this many seconds; past either it goes on as it was given, so a
    // redirect loop cannot hold the cleaner.
    static constexpr int maximumRedirects = 10;
    static constexpr double timeLimit = 30;

    // initWithURL:delegate: — starts at once.
    static platform::Ref<ZapriITunesURLCleaner> create(platform::Ref<platform::URL>, ZapriITunesURLCleanerDelegate*);
    ~ZapriITunesURLCleaner() override;

    // A link to the store: on a store host or the affiliate redirect host,
    // or of the "itms" scheme (see ZapriLinkHosts).
    static bool isITunesURL(const platform::URL&);
    // Whether the link must be followed: anything but a store host.
    static bool iTunesURLMightHaveRedirects(const platform::URL&);
    // "http://" + the store's main host + the link's path, then "?" and its
    // query when it has one.
    static platform::RefPtr<platform::URL> cleanITunesURLWithURL(const platform::URL&);

    const platform::URL& userProvidedURL() const { return m_userProvidedURL; }
    platform::URL* redirectFreeITunesURL() const { return m_redirectFreeITunesURL.get(); }
    bool isResolving() const { return bool(m_keptAliveWhileResolving); }
    // Stops the request; the delegate hears nothing.
    void cancel();

private:
    ZapriITunesURLCleaner(platform::Ref<platform::URL>, ZapriITunesURLCleanerDelegate*);
    void start();
    void report(platform::Ref<platform::URL>);

    void connectionDidReceiveResponse(platform::URLConnection&, int statusCode) override;
    void connectionDidReceiveData(platform::URLConnection&, const char*, size_t) override { }
    void connectionDidFinishLoading(platform::URLConnection&) override;
    void connectionDidFail(platform::URLConnection&, const platform::Error&) override;

    platform::Ref<platform::URL> m_userProvidedURL;
    platform::RefPtr<platform::URL> m_redirectFreeITunesURL;
    platform::RefPtr<platform::URLConnection> m_connection;
    platform::WeakPtr<ZapriITunesURLCleanerDelegate> m_delegate;
    platform::RefPtr<ZapriITunesURLCleaner> m_keptAliveWhileResolving;
    int m_redirects { 0 };
};

} // namespace zapri
