/*
 * Fills the whole buffer from getrandom or returns a failure; an empty buffer succeeds without a
 * call.
 */
#include "system_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace talvera::qt {

Status SystemRandom::fill(std::span<unsigned char> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues after those already filled.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Status::failure(std::string("getrandom failed: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return Status::success();
}

}  // namespace talvera::qt
