// One HTTP GET or POST of the ad client, reported to a delegate through one
// of two member functions it chose: success when the whole body has
// arrived, failure otherwise. Exactly one of the two runs per load, and
// none after cancel(); the download lets go of both once it has reported,
// so a delegate never has to cancel a download to silence it.
//
// Every request carries the client's user agent and, when the device has
// one, its identifier header. Statuses of 400 and up fail the download
// before any body is kept; a body larger than maximumBodySize fails it like
// a transport failure.
#pragma once

#include "platform/base/CompletionHandler.h"
#include "platform/base/Error.h"
#include "platform/base/RefCounted.h"
#include "platform/base/WeakPtr.h"
#include "platform/net/URLConnection.h"

#include <optional>
#include <string>

namespace zapri {

inline constexpr const char* kZapriURLDownloadErrorDomain = "kZapriURLDownloadErrorDomain";

class ZapriURLDownload : public platform::RefCounted<ZapriURLDownload>, public platform::URLConnectionClient {
public:
    enum ErrorCode : int {
        BadURL = -1,
        ConnectionNotCreated = -2,
        HTTPStatus = -3,
        ConnectionFailed = -4,
    };
    static constexpr size_t maximumBodySize = size_t(16) << 20;
    static constexpr double timeoutInterval = 60.0;

    static platform::Ref<ZapriURLDownload> create() { return platform::adoptRef(*new ZapriURLDownload); }
    ~ZapriURLDownload() override;

    // The delegate is referred to weakly: once it is gone nothing is called.
    // It hears of the next load only; a delegate set before has no report.
    template<typename T>
    void setDelegate(T& delegate, void (T::*successSelector)(ZapriURLDownload&), void (T::*failureSelector)(ZapriURLDownload&))
    {
        m_completion.discard();
        m_completion = [weak = platform::WeakPtr<T> { delegate }, successSelector, failureSelector](ZapriURLDownload& download, Outcome outcome) {
            if (T* target = weak.get())
                (target->*(outcome == Outcome::Success ? successSelector : failureSelector))(download);
        };
    }
    // Whether a report is still owed to a delegate.
    bool hasDelegate() const { return bool(m_completion); }

    const std::optional<std::string>& identifier() const { return m_identifier; }
    void setIdentifier(std::optional<std::string> identifier) { m_identifier = std::move(identifier); }

    // The body received so far; absent after cancel().
    const std::optional<std::string>& data() const { return m_data; }
    platform::Error* error() const { return m_error.get(); }
    const std::string& targetURL() const { return m_targetURL; }

    void loadContentsOfURLAtString(std::string_view url) { loadContentsOfURLAtString(url, std::nullopt); }
    // A body makes the request a POST.
    void loadContentsOfURLAtString(std::string_view url, std::optional<std::string> postBody);
    void cancel();

    std::string description() const;

    // "Mozilla/5.0 (...) ... (Zapri-iSDK-20090617)", built once per process.
    static const std::string& userAgent();
    // The device identifier sent as "X-ZAPRI-ISU" and as "isu".
    static const std::optional<std::string>& deviceIdentifier();

private:
    enum class Outcome : bool { Failure,
        Success };

    ZapriURLDownload() = default;
    void reportFailure(int code);
    void reportSuccess();
    void report(Outcome);

    void connectionDidReceiveResponse(platform::URLConnection&, int statusCode) override;
    void connectionDidReceiveData(platform::URLConnection&, const char*, size_t) override;
    void connectionDidFinishLoading(platform::URLConnection&) override;
    void connectionDidFail(platform::URLConnection&, const platform::Error&) override;

    std::optional<std::string> m_identifier;
    // The success and failure selectors, consumed by the one report.
    platform::CompletionHandler<void(ZapriURLDownload&, Outcome)> m_completion;
    std::optional<std::string> m_data;
    platform::RefPtr<platform::URLConnection> m_activeConnection;
    platform::RefPtr<platform::Error> m_error;
    std::string m_targetURL;
};

} // namespace zapri
