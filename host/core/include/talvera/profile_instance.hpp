// One phone per profile. The process holding the profile's lock is the phone; every other start
// hands its command line to it and ends. A start never becomes a second phone because the phone
// did not answer: it tries again within a bound and then gives up with a message.
#pragma once

#include <chrono>
#include <string>

#include "talvera/result.hpp"

namespace talvera {

// What the platform gives a start to settle who is the phone of its profile.
class ProfileInstance {
  public:
    virtual ~ProfileInstance() = default;
    // Takes the profile's lock for the rest of the process's life; false while another living
    // process holds it (a lock left by a process that ended is taken over).
    virtual bool tryLock() = 0;
    // Hands one launch message (encodeLaunchMessage) to the phone that holds the lock, waiting a
    // few seconds at most; true once that phone confirmed taking it.
    virtual bool handOver(const std::string& message) = 0;
    // Waits between two tries.
    virtual void pause(std::chrono::milliseconds duration) = 0;
    // Who holds the lock, for messages: "process 1234", or a description when unknown.
    virtual std::string lockHolder() = 0;
};

enum class InstanceRole { Phone, HandedOver };

struct ClaimBounds {
    int tries = 3;
    std::chrono::milliseconds pause{1000};
};

// Takes the lock (Phone), or hands the message to the phone holding it (HandedOver). When neither
// works within the bounds, the failure names the holder and what the user can do.
Result<InstanceRole> claimProfile(ProfileInstance& instance, const std::string& message,
                                  ClaimBounds bounds = {});

}  // namespace talvera
