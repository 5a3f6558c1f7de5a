// How each kind of fault is played on the wire.
#pragma once

#include "server/Fault.h"
#include "server/RawConnections.h"
#include "server/RecordedRequest.h"
#include "server/Reply.h"
#include "server/Routes.h"

#include <functional>
#include <string>

namespace zapri::server {

// What playing a fault takes from the server; used on the server thread.
struct FaultPlayer {
    RawConnections& connections;
    RedirectChains& redirectChains;
    GMainContext* context;

    // Answers the message with the fault and logs it after `logPrefix`.
    // `normalReply` makes the reply the request would have had; only the
    // kinds that send it (Delay, Truncated) call it.
    void play(const Fault&, SoupServerMessage*, const RecordedRequest&, const std::string& base, const std::string& logPrefix,
        const std::function<Reply()>& normalReply);
};

} // namespace zapri::server
