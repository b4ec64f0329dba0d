// Times serving every embedded asset once through the host's asset table (lookup, Brotli
// decompression, content type), the work behind each request of the app's origin.
// Built and run by bench/host-startup.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "talvera/assets.hpp"
#include "talvera/embedded_assets.hpp"

int main() {
    const talvera::AssetTable table(talvera::embeddedAssets());
    constexpr int kRounds = 30;
    std::vector<double> roundsMs;
    std::size_t bytes = 0;
    for (int round = 0; round <= kRounds; ++round) {
        bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const talvera::AssetEntry& entry : table.entries()) {
            const auto asset = table.serve(entry.path);
            if (!asset) {
                std::fprintf(stderr, "cannot serve %.*s\n", static_cast<int>(entry.path.size()),
                             entry.path.data());
                return 1;
            }
            bytes += asset->bytes.size();
        }
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        if (round > 0) roundsMs.push_back(elapsed.count());  // round 0 warms the caches
    }
    std::sort(roundsMs.begin(), roundsMs.end());
    std::printf("%zu %zu %.3f %.3f %.3f\n", table.entries().size(), bytes,
                roundsMs[roundsMs.size() / 2], roundsMs.front(), roundsMs.back());
    return 0;
}
