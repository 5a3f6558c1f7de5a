// Decodes ad replies away from the main thread.
//
// Every reply goes to one worker thread, started on first use and kept for
// the life of the process: the decoded values of a reply may be many times
// larger than its bytes, and one thread reuses one malloc arena, while a
// thread per reply would leave an arena behind for each. Jobs are decoded in
// the order they were queued; each completion runs later on the main thread
// with the reply's top-level dictionary, or null when the bytes are not a
// JSON object.
//
// The decoder is a process-wide service and is never destroyed, so the
// worker is never joined: at exit it is either waiting for a job or
// finishing one, and it touches nothing that exit tears down (the codec's
// shared values live for good). A job holds only its bytes and its
// completion; the worker moves the completion and never calls or destroys
// it, so whatever the completion keeps alive is referenced and released on
// the main thread only.
#pragma once

#include "platform/base/CompletionHandler.h"
#include "platform/base/Data.h"
#include "platform/base/Dictionary.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace zapri {

class ZapriReplyDecoder {
public:
    using Completion = platform::CompletionHandler<void(platform::RefPtr<platform::Dictionary>)>;

    static ZapriReplyDecoder& sharedDecoder();

    // Main thread only.
    void decode(platform::Ref<platform::Data> bytes, Completion&&);

    // The worker's identity and how busy it has been, for tests.
    std::thread::id workerThreadIDForTesting();
    size_t threadsStartedForTesting();
    size_t repliesDecodedForTesting();
    // While suspended the worker takes no new job, so a test can act while a
    // reply waits to be decoded.
    void setSuspendedForTesting(bool);
    size_t queuedJobCountForTesting();

private:
    struct Job {
        platform::Ref<platform::Data> bytes;
        Completion completion;
    };

    ZapriReplyDecoder() = default;
    ZapriReplyDecoder(const ZapriReplyDecoder&) = delete;
    ZapriReplyDecoder& operator=(const ZapriReplyDecoder&) = delete;
    ~ZapriReplyDecoder() = delete;

    void startWorkerIfNeeded();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_jobsChanged;
    std::deque<Job> m_jobs;
    std::thread::id m_workerThreadID;
    size_t m_threadsStarted { 0 };
    size_t m_repliesDecoded { 0 };
    bool m_suspended { false };
};

} // namespace zapri
