/*
 * Provides lookups on one recorded request and a bounded, mutex-guarded log of requests shared
 * between threads. add appends a request and trims the oldest entries by count and by total body
 * bytes. It then wakes any waitFor callers. all() returns a copy, so callers read a snapshot
 * without holding the lock.
 */
#include "server/RecordedRequest.h"

#include <algorithm>
#include <cctype>

namespace zapri::server {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// Returns the first parameter whose key matches exactly, case included, when keys repeat.
std::optional<std::string> RecordedRequest::parameter(std::string_view key) const
{
    for (const auto& [name, value] : parameters) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::parameterKeys() const
{
    std::vector<std::string> keys;
    for (const auto& pair : parameters)
        keys.push_back(pair.first);
    return keys;
}

// Header names match without regard to ASCII case, and the first match wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

ReceivedRequests::ReceivedRequests(size_t countLimit, size_t bodyBudget)
    : m_countLimit(std::max<size_t>(countLimit, 1))
    , m_bodyBudget(bodyBudget)
{
}

void ReceivedRequests::add(RecordedRequest request)
{
    {
        std::lock_guard lock(m_mutex);
        m_bodyBytes += request.body.size();
        m_requests.push_back(std::move(request));
        // The newest request is never dropped, even when its body alone exceeds the budget. With a
        // budget of 100, bodies of 60 and then 50 total 110, so the 60-byte one goes.
        while (m_requests.size() > 1 && (m_requests.size() > m_countLimit || m_bodyBytes > m_bodyBudget)) {
            m_bodyBytes -= m_requests.front().body.size();
            m_requests.pop_front();
        }
    }
    // Waiters are notified after the lock is released. clear() notifies no one.
    m_arrived.notify_all();
}

std::vector<RecordedRequest> ReceivedRequests::all() const
{
    std::lock_guard lock(m_mutex);
    return { m_requests.begin(), m_requests.end() };
}

void ReceivedRequests::clear()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_bodyBytes = 0;
}

size_t ReceivedRequests::count(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    return countLocked(path);
}

size_t ReceivedRequests::countLocked(std::string_view path) const
{
    return size_t(std::count_if(m_requests.begin(), m_requests.end(), [&](const RecordedRequest& request) { return request.path == path; }));
}

bool ReceivedRequests::waitFor(size_t count, std::chrono::milliseconds timeout, std::string_view path) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is rechecked on every wake-up. An empty path counts all requests. The result
    // is false only when the time-out passes first.
    return m_arrived.wait_for(lock, timeout, [&] { return (path.empty() ? m_requests.size() : countLocked(path)) >= count; });
}

} // namespace zapri::server
