// The kernel's random source (getrandom), blocking only until it is seeded at boot.
#pragma once

#include "talvera/random_source.hpp"

namespace talvera::qt {

class SystemRandom final : public RandomSource {
  public:
    Status fill(std::span<unsigned char> bytes) override;
};

}  // namespace talvera::qt
