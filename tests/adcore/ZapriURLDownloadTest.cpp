/*
 * Checks ZapriURLDownload, which fetches one URL by GET or, when given a body, by POST, and
 * reports the body or an error code to a delegate object through two member-function callbacks.
 * Recorder counts the outcomes and, by default, cancels the download from inside its handler; the
 * fixture's start() sets the delegate before loading, because some failures are reported inside
 * the load call itself. The cases cover URL trimming, error codes for bad URLs and for server
 * faults, redirects, POST bodies, cancelling, a delegate that is destroyed, and a delegate that
 * drops the download.
 */
#include "tests/support/AdClientTestSupport.h"

using platform::Ref;
using platform::RefPtr;

using namespace zapri;
using namespace zapri::testing;
using server::Fault;

namespace {

// The weak-pointer base lets a download notice that its delegate is gone, which the cancel test
// relies on for a recorder that goes out of scope.
class Recorder : public virtual platform::CanMakeWeakPtr {
public:
    int successes { 0 };
    int failures { 0 };
    std::optional<std::string> body;
    int errorCode { 0 };
    bool cancelInHandler { true };

    void succeeded(ZapriURLDownload& download)
    {
        ++successes;
        // The body is copied before cancel(), because a cancelled download no longer returns its
        // data.
        body = download.data();
        if (cancelInHandler)
            download.cancel();
    }
    void failed(ZapriURLDownload& download)
    {
        ++failures;
        // A download without an error object records code 0.
        errorCode = download.error() ? download.error()->code() : 0;
        EXPECT_EQ(download.error()->domain(), "kZapriURLDownloadErrorDomain");
        download.cancel();
    }
    int outcomes() const { return successes + failures; }
};

} // namespace

class ZapriURLDownloadTest : public AdClientTest {
protected:
    Ref<ZapriURLDownload> start(Recorder& recorder, const std::string& url, std::optional<std::string> body = std::nullopt)
    {
        auto download = ZapriURLDownload::create();
        download->setDelegate(recorder, &Recorder::succeeded, &Recorder::failed);
        download->loadContentsOfURLAtString(url, std::move(body));
        return download;
    }
};

TEST_F(ZapriURLDownloadTest, TrimsTheURLAndDeliversTheBody)
{
    Recorder recorder;
    // Whitespace, including newlines, tabs and a carriage return, is stripped from both ends
    // before the URL is used.
    auto download = start(recorder, "  \n" + m_server.baseURL() + "/landing/text.html\t\r\n");
    EXPECT_EQ(download->targetURL(), m_server.baseURL() + "/landing/text.html");
    ASSERT_TRUE(runUntil([&] { return recorder.outcomes() > 0; }));
    EXPECT_EQ(recorder.successes, 1);
    ASSERT_TRUE(recorder.body);
    EXPECT_NE(recorder.body->find("<html"), std::string::npos);
    EXPECT_FALSE(download->data()); // gone after cancel
}

// -1 is a URL that cannot be parsed or has no scheme, -2 a scheme other than a web one, -3 an
// error status even when a body comes with it, and -4 a transfer that breaks: truncation, a
// redirect loop, or a body over maximumBodySize.
TEST_F(ZapriURLDownloadTest, FailuresAndTheirCodes)
{
    struct Case {
        const char* name;
        std::string url;
        std::optional<Fault> fault;
        int code;
        bool reportedInsideLoad;
    } cases[] = {
        { "not a URL", "http://exa mple.com/x", std::nullopt, -1, true },
        { "no scheme", "just text", std::nullopt, -1, true },
        { "not a web scheme", "mailto:someone@example.com", std::nullopt, -2, true },
        { "404", m_server.baseURL() + "/nowhere", std::nullopt, -3, false },
        { "500 with a body", m_server.baseURL() + "/landing/text.html", Fault::status(500, "partial body"), -3, false },
        { "truncated", m_server.baseURL() + "/landing/text.html", Fault::truncated(), -4, false },
        { "redirect loop", m_server.baseURL() + "/landing/text.html", Fault::redirectLoop(), -4, false },
        { "oversized", m_server.baseURL() + "/landing/text.html", Fault::oversized(ZapriURLDownload::maximumBodySize + 1), -4, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearFaults();
        if (c.fault)
            m_server.setFault("/landing/", *c.fault);
        Recorder recorder;
        auto download = start(recorder, c.url);
        // URL errors are reported synchronously inside the load call; server failures only arrive
        // once the run loop runs.
        EXPECT_EQ(recorder.outcomes() == 1, c.reportedInsideLoad);
        ASSERT_TRUE(runUntil([&] { return recorder.outcomes() > 0; }));
        // Running pending work after the first outcome would reveal a second callback, which must
        // not happen.
        platform::RunLoop::main().runPending();
        EXPECT_EQ(recorder.failures, 1);
        EXPECT_EQ(recorder.successes, 0);
        EXPECT_EQ(recorder.errorCode, c.code);
    }
}

TEST_F(ZapriURLDownloadTest, RedirectsDeliverOnlyTheFinalBody)
{
    // Three redirects are served once, then the real page; only that final page, starting with
    // "<", is delivered, after at least four requests.
    m_server.setFault("/landing/", Fault::redirectChain(3).once());
    Recorder recorder;
    auto download = start(recorder, m_server.baseURL() + "/landing/text.html");
    ASSERT_TRUE(runUntil([&] { return recorder.outcomes() > 0; }));
    EXPECT_EQ(recorder.successes, 1);
    ASSERT_TRUE(recorder.body);
    EXPECT_EQ(recorder.body->rfind("<", 0), 0u) << *recorder.body;
    EXPECT_GE(m_server.receivedRequests().size(), 4u);
}

TEST_F(ZapriURLDownloadTest, PostSendsTheBodyWithoutContentType)
{
    Recorder recorder;
    auto download = start(recorder, m_server.baseURL() + "/jsonp/click?ad=text", std::string("{\"a\":1}"));
    ASSERT_TRUE(runUntil([&] { return recorder.outcomes() > 0; }));
    auto requests = m_server.receivedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
    // The POST body is sent as given, with no Content-Type header.
    EXPECT_FALSE(requests[0].header("Content-Type"));
}

TEST_F(ZapriURLDownloadTest, CancelSilencesAndAGoneDelegateIsNotCalled)
{
    // The delay keeps each response pending, so the cancel and the recorder's destruction both
    // happen before any answer arrives.
    m_server.setFault("/landing/", Fault::delay(100));
    Recorder recorder;
    auto cancelled = start(recorder, m_server.baseURL() + "/landing/text.html");
    cancelled->cancel();
    auto orphan = ZapriURLDownload::create();
    {
        Recorder shortLived;
        orphan->setDelegate(shortLived, &Recorder::succeeded, &Recorder::failed);
        orphan->loadContentsOfURLAtString(m_server.baseURL() + "/landing/text.html");
    }
    EXPECT_TRUE(runUntil([&] { return m_server.requestCount("/landing/text.html") >= 1; }));
    // The spin gives a late callback half a second to appear; the cancelled download must report
    // nothing and hold no data.
    platform::RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(recorder.outcomes(), 0);
    EXPECT_FALSE(cancelled->data());
}

TEST_F(ZapriURLDownloadTest, TheDelegateMayDropTheDownloadInItsHandler)
{
    struct Owner : virtual platform::CanMakeWeakPtr {
        RefPtr<ZapriURLDownload> download;
        int calls { 0 };
        void done(ZapriURLDownload& finished)
        {
            ++calls;
            EXPECT_TRUE(finished.data());
            // The download must survive until its handler returns even though the handler drops
            // the last reference, and the handler must run only once.
            download = nullptr; // the last reference goes here
        }
    } owner;
    owner.download = ZapriURLDownload::create();
    owner.download->setDelegate(owner, &Owner::done, &Owner::done);
    owner.download->loadContentsOfURLAtString(m_server.baseURL() + "/landing/text.html");
    ASSERT_TRUE(runUntil([&] { return owner.calls > 0; }));
    EXPECT_EQ(owner.calls, 1);
}
