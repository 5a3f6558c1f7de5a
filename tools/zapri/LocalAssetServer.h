// Serves files that a tool read from disk over HTTP on the loopback
// interface, from the main run loop, so that the ad client's own downloads
// (which fetch http and https URLs only) can load them unchanged.
#pragma once

#include "platform/system/GLibOwnership.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;

namespace zapri::tools {

class LocalAssetServer {
public:
    LocalAssetServer();
    ~LocalAssetServer();
    LocalAssetServer(const LocalAssetServer&) = delete;
    LocalAssetServer& operator=(const LocalAssetServer&) = delete;

    // Listens on 127.0.0.1 on any free port. False, with a reason, when it
    // cannot.
    bool start(std::string& failure);
    // The URL at which the bytes are served from now on.
    std::string serve(std::string bytes);

private:
    // Shared with the server's request handler.
    using Files = std::vector<std::string>;
    std::shared_ptr<Files> m_files;
    platform::GRefPtr<SoupServer> m_server;
    std::string m_baseURL;
};

} // namespace zapri::tools
