/*
 * Settles whether this process gets the profile or passes its message to the one that holds it, by
 * trying the lock and then the handover for a bounded number of rounds.
 */
#include "talvera/profile_instance.hpp"

namespace talvera {

Result<InstanceRole> claimProfile(ProfileInstance& instance, const std::string& message,
                                  ClaimBounds bounds) {
    for (int attempt = 1; attempt <= bounds.tries; ++attempt) {
        // Tried anew in each round, as the holder may have exited meanwhile.
        if (instance.tryLock()) return Result<InstanceRole>::success(InstanceRole::Phone);
        if (instance.handOver(message)) {
            return Result<InstanceRole>::success(InstanceRole::HandedOver);
        }
        // Three tries make two pauses; the last failure is reported at once.
        if (attempt < bounds.tries) instance.pause(bounds.pause);
    }
    return Result<InstanceRole>::failure(
        "the phone already running on this profile (" + instance.lockHolder() +
        ") did not take the command line after " + std::to_string(bounds.tries) +
        " tries; nothing else was started. Try again once it responds, or end that process.");
}

}  // namespace talvera
