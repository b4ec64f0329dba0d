// A listening TCP socket on 127.0.0.1 with a port chosen by the system. It is opened before the
// web engine starts, because the engine's start-up arguments name the port.
#pragma once

#include <cstdint>

#include "talvera/result.hpp"

namespace talvera::qt {

struct LoopbackListener {
    int fd;
    std::uint16_t port;
};

// Binds and listens; the caller owns the descriptor (QTcpServer::setSocketDescriptor adopts it).
Result<LoopbackListener> openLoopbackListener();

}  // namespace talvera::qt
