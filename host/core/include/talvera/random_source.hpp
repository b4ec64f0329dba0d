// The operating system's source of unpredictable bytes, for the bridge's start-up key.
#pragma once

#include <span>

#include "talvera/result.hpp"

namespace talvera {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Fills every byte of the span, or fails with a description (the source is unavailable).
    virtual Status fill(std::span<unsigned char> bytes) = 0;
};

}  // namespace talvera
