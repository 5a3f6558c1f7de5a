/*
 * Turns one Fault into what is sent back for one libsoup message. Plain, empty and verbatim
 * replies and redirects go out through applyReply. A delay, a hang, a truncated reply and an
 * oversized reply are handed to RawConnections, which pauses the message or takes over its
 * connection. Redirect chains are started in RedirectChains. Each branch logs one line after
 * `logPrefix` and then returns.
 */
#include "server/FaultPlayer.h"

#include "platform/base/Log.h"

#include <algorithm>

namespace zapri::server {

void FaultPlayer::play(const Fault& fault, SoupServerMessage* message, const RecordedRequest& request, const std::string& base,
    const std::string& logPrefix, const std::function<Reply()>& normalReply)
{
    switch (fault.kind) {
    case Fault::Kind::Status: {
        // A fault without a body also gets no content type, so the reply has neither a body nor a
        // type.
        Reply reply { fault.statusCode, fault.body.empty() ? std::string() : fault.contentType, fault.body, {} };
        applyReply(message, reply);
        platform::log(logPrefix + " -> " + std::to_string(reply.status) + " (fault)");
        return;
    }
    case Fault::Kind::Delay:
        // The normal reply is built now and held back for `fault.milliseconds` before it is sent.
        connections.sendDelayed(message, normalReply(), fault.milliseconds, logPrefix, context);
        return;
    case Fault::Kind::Hang:
        platform::log(logPrefix + " -> no reply (hang fault)");
        connections.hang(message);
        return;
    case Fault::Kind::EmptyBody:
        applyReply(message, Reply {});
        platform::log(logPrefix + " -> 200 empty (fault)");
        return;
    case Fault::Kind::Body:
        applyReply(message, Reply { 200, fault.contentType, fault.body, {} });
        platform::log(logPrefix + " -> 200 verbatim (fault)");
        return;
    case Fault::Kind::Truncated: {
        Reply reply = normalReply();
        // The reply declares a longer body than it sends. A 10-byte body sends 5 bytes and
        // declares 10. An empty body sends 0 bytes and declares 1, so the declared length always
        // exceeds what is written.
        size_t kept = reply.body.size() / 2;
        size_t declared = std::max(reply.body.size(), kept + 1);
        std::string head = statusLine(reply.status);
        if (!reply.contentType.empty())
            head += "Content-Type: " + reply.contentType + "\r\n";
        // No "Connection: close": with it libsoup's client takes the early
        // end of the body for a normal one.
        head += "Content-Length: " + std::to_string(declared) + "\r\n\r\n";
        platform::log(logPrefix + " -> " + std::to_string(reply.status) + " truncated to " + std::to_string(kept) + " of " + std::to_string(declared) + " bytes (fault)");
        connections.sendRaw(message, std::move(head), reply.body.substr(0, kept));
        return;
    }
    case Fault::Kind::Oversized: {
        // A JSON object of exactly byteCount bytes when there is room for
        // its frame ({"pad":" ... "}), sent in chunks made on the way.
        std::string head = statusLine(200) + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        std::string opening = "{\"pad\":\"";
        size_t total = fault.byteCount;
        platform::log(logPrefix + " -> 200 with " + std::to_string(total) + " bytes (oversized fault)");
        // The JSON frame takes 10 bytes. With byteCount 100, 8 bytes of opening, 90 generated
        // bytes and the 2-byte closing add up to 100. With byteCount 5 there is no room for the
        // frame, so 5 spaces are sent. With 0, the head is followed straight by the last chunk.
        if (total >= opening.size() + 2)
            connections.sendRaw(message, std::move(head), opening, total - opening.size() - 2, "\"}");
        else if (total)
            connections.sendRaw(message, std::move(head), {}, 0, std::string(total, ' '));
        else
            connections.sendRaw(message, std::move(head) + "0\r\n\r\n", {});
        return;
    }
    case Fault::Kind::RedirectChain: {
        // The chain ends at the request's own path, with its query kept when it has one.
        std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
        applyReply(message, redirectTo(redirectChains.start(fault.hops, target, base)));
        platform::log(logPrefix + " -> 302 (redirect chain fault)");
        return;
    }
    case Fault::Kind::RedirectLoop:
        // The loop starts at a fixed path under the base URL.
        applyReply(message, redirectTo(base + "/redirect/loop/a"));
        platform::log(logPrefix + " -> 302 (redirect loop fault)");
        return;
    }
}

} // namespace zapri::server
