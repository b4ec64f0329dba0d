#include "loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace talvera::qt {

namespace {

Result<LoopbackListener> fail(const char* step, int fd) {
    // errno is read before close(), which could overwrite it. When socket() itself failed, fd is
    // negative and there is nothing to close.
    std::string text = std::string("loopback listener: ") + step + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return Result<LoopbackListener>::failure(std::move(text));
}

}  // namespace

Result<LoopbackListener> openLoopbackListener() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail("socket", fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() below writes the chosen one back into
    // address, in network byte order.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("bind", fd);
    }
    if (::listen(fd, SOMAXCONN) != 0) return fail("listen", fd);
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return fail("getsockname", fd);
    }
    return Result<LoopbackListener>::success({fd, ntohs(address.sin_port)});
}

}  // namespace talvera::qt
