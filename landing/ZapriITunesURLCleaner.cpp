/*
 * Turns an app-store link into a plain http link on the first store host. A link already on a
 * store host is rewritten and opened at once, with no delegate call. Any other link is requested
 * and its redirects are followed; the last redirecting address is cleaned and passed to the
 * delegate. While resolving, the cleaner holds itself in m_keptAliveWhileResolving. report()
 * clears that reference, so the delegate hears at most once, and cancel() clears it so the
 * delegate hears nothing.
 */
#include "landing/ZapriITunesURLCleaner.h"

#include "landing/ZapriLinkHosts.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <utility>

namespace zapri {

platform::Ref<ZapriITunesURLCleaner> ZapriITunesURLCleaner::create(platform::Ref<platform::URL> url, ZapriITunesURLCleanerDelegate* delegate)
{
    auto cleaner = platform::adoptRef(*new ZapriITunesURLCleaner(std::move(url), delegate));
    cleaner->start();
    return cleaner;
}

ZapriITunesURLCleaner::ZapriITunesURLCleaner(platform::Ref<platform::URL> url, ZapriITunesURLCleanerDelegate* delegate)
    : m_userProvidedURL(std::move(url))
    , m_delegate(delegate)
{
}

ZapriITunesURLCleaner::~ZapriITunesURLCleaner()
{
    if (m_connection)
        m_connection->cancel();
}

bool ZapriITunesURLCleaner::isITunesURL(const platform::URL& url)
{
    return ZapriLinkHosts::isStoreURL(url);
}

bool ZapriITunesURLCleaner::iTunesURLMightHaveRedirects(const platform::URL& url)
{
    auto hosts = ZapriLinkHosts::storeHosts();
    // True when the host matches no store host: a link on any other host may redirect to the
    // store.
    return std::none_of(hosts.begin(), hosts.end(), [&](const std::string& host) { return ZapriLinkHosts::hostMatches(url, host); });
}

platform::RefPtr<platform::URL> ZapriITunesURLCleaner::cleanITunesURLWithURL(const platform::URL& url)
{
    std::string text = "http://" + ZapriLinkHosts::storeHosts().front() + url.path();
    if (!url.query().empty())
        text += "?" + url.query();
    return platform::URL::create(text);
}

void ZapriITunesURLCleaner::start()
{
    // This direct path neither keeps the cleaner alive nor calls the delegate.
    if (!iTunesURLMightHaveRedirects(m_userProvidedURL)) {
        if (auto cleaned = cleanITunesURLWithURL(m_userProvidedURL))
            platform::Application::shared().openURL(cleaned->string());
        return;
    }
    m_keptAliveWhileResolving = this;
    platform::URLRequest request;
    request.url = m_userProvidedURL->string();
    request.timeout = timeLimit;
    m_connection = platform::URLConnection::start(request, *this);
    if (m_connection)
        return;
    // Nothing to follow (not an http link): the link goes on as it is, once
    // the owner holds the cleaner.
    platform::callOnMainThread([weakThis = platform::WeakPtr<ZapriITunesURLCleaner> { *this }] {
        // The weak pointer skips the report when the cleaner is gone, and the second check skips
        // it after cancel().
        if (auto* cleaner = weakThis.get(); cleaner && cleaner->isResolving())
            cleaner->report(cleaner->m_userProvidedURL);
    });
}

void ZapriITunesURLCleaner::cancel()
{
    if (m_connection)
        m_connection->cancel();
    m_connection = nullptr;
    m_keptAliveWhileResolving = nullptr;
}

void ZapriITunesURLCleaner::report(platform::Ref<platform::URL> url)
{
    // Moving the self-reference out ends resolving and keeps the object alive through the delegate
    // call; a second report finds it empty and returns.
    auto protectedThis = std::move(m_keptAliveWhileResolving);
    if (!protectedThis)
        return;
    m_connection = nullptr;
    if (auto* delegate = m_delegate.get())
        delegate->cleanerDidGenerateURL(*this, url);
}

void ZapriITunesURLCleaner::connectionDidReceiveResponse(platform::URLConnection& connection, int statusCode)
{
    // A redirect's response names the link that redirected; the last one is
    // the store's own link.
    if (statusCode < 300 || statusCode >= 400)
        return;
    // The count goes up on every 3xx response; one more redirect than maximumRedirects gives up
    // and reports the original link.
    if (++m_redirects > maximumRedirects) {
        connection.cancel();
        report(m_userProvidedURL);
        return;
    }
    // Overwritten at each redirect, so only the last one is kept.
    m_redirectFreeITunesURL = platform::URL::create(connection.currentURL());
}

void ZapriITunesURLCleaner::connectionDidFinishLoading(platform::URLConnection&)
{
    const platform::URL& resolved = m_redirectFreeITunesURL ? *m_redirectFreeITunesURL : m_userProvidedURL.get();
    auto cleaned = cleanITunesURLWithURL(resolved);
    // When the address cannot be rebuilt as a URL, the original link is reported.
    report(cleaned ? platform::Ref<platform::URL>(*cleaned) : m_userProvidedURL);
}

void ZapriITunesURLCleaner::connectionDidFail(platform::URLConnection&, const platform::Error&)
{
    // A failed request passes the original link on unchanged.
    report(m_userProvidedURL);
}

} // namespace zapri
