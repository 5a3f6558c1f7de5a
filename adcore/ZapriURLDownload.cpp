/*
 * Performs the client's HTTP loads and builds the user agent and device identifier that each
 * request carries. loadContentsOfURLAtString() checks the URL, builds the request and starts a
 * connection with this object as its client. The connection callbacks collect the body into m_data
 * and end in reportSuccess() or reportFailure(). Both go through report(), which consumes the
 * completion set by setDelegate(), so the first report of a load is the only one. cancel() and the
 * destructor discard that completion and stop the connection.
 */
#include "adcore/ZapriURLDownload.h"

#include "adcore/ZapriAppData.h"
#include "adcore/ZapriLocalizer.h"
#include "adcore/ZapriVersion.h"
#include "platform/base/StringUtilities.h"
#include "platform/net/URL.h"
#include "platform/system/Device.h"
#include "platform/system/FileSystem.h"

#include <algorithm>
#include <cstdio>

using platform::Ref;

namespace zapri {

const std::string& ZapriURLDownload::userAgent()
{
    // Built on first use, so a locale change later in the process does not reach the agent.
    static const std::string agent = [] {
        auto& device = platform::Device::current();
        std::string version = device.systemVersion();
        // A system version of "17.2" becomes "17_2".
        std::replace(version.begin(), version.end(), '.', '_');
        // Without a known locale the text says "und", the code for an
        // undetermined language.
        std::string locale = "und";
        if (auto current = ZapriLocalizer::sharedLocalizer().currentLocale()) {
            locale = *current;
            // A locale of "en_US" becomes "en_us".
            std::transform(locale.begin(), locale.end(), locale.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        }
        return "Mozilla/5.0 (" + device.model() + "; U; CPU " + device.systemName() + " " + version + " like Mac OS X; HW "
            + device.machine() + "; " + locale + ") AppleWebKit/525.18.1 (KHTML, like Gecko) (Zapri-iSDK-" + ZapriVersion + ")";
    }();
    return agent;
}

const std::optional<std::string>& ZapriURLDownload::deviceIdentifier()
{
    static const std::optional<std::string> identifier = [] {
        auto application = ZapriAppData::sharedAppData().bundleIdentifier();
        // The application name stands in for the bundle identifier when there is none; the result
        // is computed once per process.
        return platform::Device::current().uniqueIdentifierForApplication(application ? *application : platform::applicationName());
    }();
    return identifier;
}

ZapriURLDownload::~ZapriURLDownload()
{
    // Destruction stops any running connection and drops the owed report, so no callback arrives
    // for a dead download.
    cancel();
}

void ZapriURLDownload::loadContentsOfURLAtString(std::string_view url, std::optional<std::string> postBody)
{
    // The trimmed text is stored even when invalid, so description() shows what was attempted.
    m_targetURL = platform::trimmingWhitespaceAndNewlines(url);
    if (!platform::URL::create(m_targetURL)) {
        // A bad URL is reported before this call returns, with no connection made.
        reportFailure(BadURL);
        return;
    }
    platform::URLRequest request;
    request.url = m_targetURL;
    request.timeout = timeoutInterval;
    request.headers.emplace_back("User-Agent", userAgent());
    if (auto& identifier = deviceIdentifier())
        request.headers.emplace_back("X-ZAPRI-ISU", *identifier);
    if (postBody) {
        request.method = "POST";
        request.body = std::move(postBody);
    }
    // Reloading through the same object stops the previous exchange first; the completion is kept,
    // so the new load still owes its one report.
    if (m_activeConnection) {
        m_activeConnection->cancel();
        m_activeConnection = nullptr;
    }
    m_activeConnection = platform::URLConnection::start(request, *this);
    if (!m_activeConnection) {
        reportFailure(ConnectionNotCreated);
        return;
    }
    m_data = std::string();
}

void ZapriURLDownload::cancel()
{
    if (m_activeConnection)
        m_activeConnection->cancel();
    m_activeConnection = nullptr;
    // Cleared so that data() is absent after a cancel.
    m_data = std::nullopt;
    // No report is owed after a cancel.
    m_completion.discard();
}

void ZapriURLDownload::reportFailure(int code)
{
    // The error is set before the report so the failure handler can read it.
    m_error = platform::Error::create(kZapriURLDownloadErrorDomain, code);
    // A failure found mid-exchange (a status or a body too large) ends the
    // exchange too: nothing more arrives for this load.
    if (m_activeConnection) {
        m_activeConnection->cancel();
        m_activeConnection = nullptr;
    }
    report(Outcome::Failure);
}

void ZapriURLDownload::reportSuccess()
{
    // The connection has already finished, so it is only released, not cancelled.
    m_activeConnection = nullptr;
    report(Outcome::Success);
}

void ZapriURLDownload::report(Outcome outcome)
{
    // A load without a delegate, or whose delegate was cancelled, owes no
    // report.
    if (!m_completion)
        return;
    Ref<ZapriURLDownload> protectedThis { *this }; // the delegate usually drops its download here
    // The completion is consumed here, so a later failure callback on the same load finds it empty
    // and stays silent.
    m_completion(*this, outcome);
}

void ZapriURLDownload::connectionDidReceiveResponse(platform::URLConnection&, int statusCode)
{
    // A redirect or a multi-part reply starts the body afresh.
    m_data = std::string();
    // A status of 399 still passes; 400 and above fail without keeping a body.
    if (statusCode > 399)
        reportFailure(HTTPStatus);
}

void ZapriURLDownload::connectionDidReceiveData(platform::URLConnection&, const char* bytes, size_t length)
{
    if (!m_data)
        m_data = std::string();
    // The limit is 16 MiB (16777216 bytes): with 16777000 bytes held, 300 more bytes would exceed
    // it, so the body is dropped and the load fails.
    if (m_data->size() + length > maximumBodySize) {
        m_data = std::string();
        reportFailure(ConnectionFailed);
        return;
    }
    m_data->append(bytes, length);
}

void ZapriURLDownload::connectionDidFinishLoading(platform::URLConnection&)
{
    reportSuccess();
}

void ZapriURLDownload::connectionDidFail(platform::URLConnection&, const platform::Error&)
{
    reportFailure(ConnectionFailed);
}

std::string ZapriURLDownload::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // An absent identifier prints as "(null)".
    return std::string("<ZapriURLDownload ") + address + " identifier:" + (m_identifier ? *m_identifier : "(null)") + " url:" + m_targetURL + ">";
}

} // namespace zapri
