#include "adcore/ZapriReplyDecoder.h"

#include "platform/system/RunLoop.h"
#include "json/CJSONDeserializer.h"

#include <cassert>
#include <memory>

namespace zapri {

ZapriReplyDecoder& ZapriReplyDecoder::sharedDecoder()
{
    static ZapriReplyDecoder* const instance = new ZapriReplyDecoder;
    return *instance;
}

void ZapriReplyDecoder::decode(platform::Ref<platform::Data> bytes, Completion&& completion)
{
    assert(platform::isMainThread());
    std::lock_guard lock { m_mutex };
    startWorkerIfNeeded();
    m_jobs.push_back(Job { std::move(bytes), std::move(completion) });
    m_jobsChanged.notify_one();
}

void ZapriReplyDecoder::startWorkerIfNeeded()
{
    if (m_threadsStarted)
        return;
    ++m_threadsStarted;
    std::thread worker([this] { run(); });
    m_workerThreadID = worker.get_id();
    // Never joined: see the header.
    worker.detach();
}

void ZapriReplyDecoder::run()
{
    for (;;) {
        std::unique_lock lock { m_mutex };
        m_jobsChanged.wait(lock, [this] { return !m_jobs.empty() && !m_suspended; });
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();

        platform::RefPtr<platform::Data> bytes = std::move(job.bytes);
        auto reply = json::CJSONDeserializer::deserializer().deserializeAsDictionary(bytes);
        bytes = nullptr; // the decoded values keep what they need; the bytes go now

        // The completion travels to the main thread without being copied, so
        // what it holds is released there, after it ran. callOnMainThread
        // wants a copyable function, hence the shared owner, moved along.
        struct Result {
            Completion completion;
            platform::RefPtr<platform::Dictionary> reply;
        };
        auto result = std::make_shared<Result>(Result { std::move(job.completion), std::move(reply) });

        lock.lock();
        ++m_repliesDecoded;
        lock.unlock();

        platform::callOnMainThread([result = std::move(result)] {
            result->completion(std::move(result->reply));
        });
    }
}

std::thread::id ZapriReplyDecoder::workerThreadIDForTesting()
{
    std::lock_guard lock { m_mutex };
    return m_workerThreadID;
}

size_t ZapriReplyDecoder::threadsStartedForTesting()
{
    std::lock_guard lock { m_mutex };
    return m_threadsStarted;
}

size_t ZapriReplyDecoder::repliesDecodedForTesting()
{
    std::lock_guard lock { m_mutex };
    return m_repliesDecoded;
}

void ZapriReplyDecoder::setSuspendedForTesting(bool suspended)
{
    std::lock_guard lock { m_mutex };
    m_suspended = suspended;
    m_jobsChanged.notify_one();
}

size_t ZapriReplyDecoder::queuedJobCountForTesting()
{
    std::lock_guard lock { m_mutex };
    return m_jobs.size();
}

} // namespace zapri
