/*
 * Builds faults through named constructors, each setting one Kind and only its parameters while
 * the rest keep their defaults. Also keeps the per-prefix fault table as a small list, searched
 * linearly under a mutex. take picks the longest matching prefix whose count is not used up,
 * counts it down and returns a copy.
 */
#include "server/Fault.h"

#include <algorithm>

namespace zapri::server {

Fault Fault::status(int code, std::string body)
{
    Fault fault;
    fault.kind = Kind::Status;
    fault.statusCode = code;
    fault.body = std::move(body);
    return fault;
}

Fault Fault::delay(unsigned milliseconds)
{
    Fault fault;
    fault.kind = Kind::Delay;
    fault.milliseconds = milliseconds;
    return fault;
}

Fault Fault::hang()
{
    Fault fault;
    fault.kind = Kind::Hang;
    return fault;
}

Fault Fault::emptyBody()
{
    Fault fault;
    fault.kind = Kind::EmptyBody;
    return fault;
}

Fault Fault::verbatim(std::string body, std::string contentType)
{
    Fault fault;
    fault.kind = Kind::Body;
    fault.body = std::move(body);
    fault.contentType = std::move(contentType);
    return fault;
}

Fault Fault::truncated()
{
    Fault fault;
    fault.kind = Kind::Truncated;
    return fault;
}

Fault Fault::oversized(size_t byteCount)
{
    Fault fault;
    fault.kind = Kind::Oversized;
    fault.byteCount = byteCount;
    return fault;
}

Fault Fault::redirectChain(int hops)
{
    Fault fault;
    fault.kind = Kind::RedirectChain;
    // Hop counts below one become one, so redirectChain(0) still redirects once.
    fault.hops = std::max(hops, 1);
    return fault;
}

Fault Fault::redirectLoop()
{
    Fault fault;
    fault.kind = Kind::RedirectLoop;
    return fault;
}

void FaultTable::set(std::string pathPrefix, Fault fault)
{
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_faults) {
        if (entry.first == pathPrefix) {
            entry.second = std::move(fault);
            return;
        }
    }
    m_faults.emplace_back(std::move(pathPrefix), std::move(fault));
}

void FaultTable::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultTable::take(std::string_view path)
{
    if (path.starts_with("/redirect/"))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    std::pair<std::string, Fault>* best = nullptr;
    for (auto& entry : m_faults) {
        // A remaining count of zero converts to false and skips the entry, while negative counts
        // always stay true.
        if (entry.second.remaining && path.starts_with(entry.first) && (!best || entry.first.size() > best->first.size()))
            best = &entry;
    }
    if (!best)
        return std::nullopt;
    // Only positive counts go down, so -1 never runs out. The returned copy carries the decreased
    // count.
    if (best->second.remaining > 0)
        --best->second.remaining;
    return best->second;
}

} // namespace zapri::server
