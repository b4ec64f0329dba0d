// The asset table of the UI build output, generated at build time by pack_assets from the UI's
// dist folder. Link the talvera_assets library to get it.
#pragma once

#include <span>

#include "talvera/assets.hpp"

namespace talvera {

// Every file of the UI build output, exactly as the bundler produced it.
std::span<const AssetEntry> embeddedAssets();

}  // namespace talvera
