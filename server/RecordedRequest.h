// The requests the reference network received, as tests read them back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zapri::server {

struct RecordedRequest {
    std::string method;
    std::string path; // as sent, still percent-encoded
    std::string query; // as sent, without the '?'
    // The query's pairs in order, percent-decoded; '+' stays '+'.
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first parameter of that name.
    std::optional<std::string> parameter(std::string_view key) const;
    std::vector<std::string> parameterKeys() const;
    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// The record of received requests, in order of arrival: the latest
// `countLimit` ones, fewer when their bodies come to more than `bodyBudget`
// bytes (the newest is always kept). Older ones are dropped, so counts and
// waits see only what the record still holds. Safe to use from any thread:
// the server adds to it on its own thread while tests read it and wait on
// it from theirs.
class ReceivedRequests {
public:
    ReceivedRequests(size_t countLimit, size_t bodyBudget);

    void add(RecordedRequest);
    std::vector<RecordedRequest> all() const;
    void clear();
    // How many requests to exactly `path` the record holds.
    size_t count(std::string_view path) const;
    // Waits until the record holds at least `count` requests (to `path`,
    // when not empty), or the time-out has passed; true when it does.
    bool waitFor(size_t count, std::chrono::milliseconds timeout, std::string_view path) const;

private:
    size_t countLocked(std::string_view path) const;

    const size_t m_countLimit;
    const size_t m_bodyBudget;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::deque<RecordedRequest> m_requests;
    size_t m_bodyBytes { 0 };
};

} // namespace zapri::server
