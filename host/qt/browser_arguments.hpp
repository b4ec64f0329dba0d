// What the web engine is started with: its Chromium switches and the environment it reads.
// All of it must be in place before the first web engine object exists.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>

namespace talvera::qt {

// The app's origin. Release and test builds serve it from the asset table on a loopback port;
// the name stays the same from run to run because the page's local storage belongs to it.
inline constexpr char kAppHostName[] = "talvera.localhost";
QString appOrigin();
// The entry page's address.
QUrl entryPageUrl();
// Whether url belongs to the app's origin.
bool isAppOrigin(const QUrl& url);

// The Chromium switches: the app's host name mapped to the asset server's port, and no
// throttling of a hidden page (its timers keep registration refreshes and the call timer going).
// Development and test builds add those of QTWEBENGINE_CHROMIUM_FLAGS; release builds ignore it.
QStringList chromiumSwitches(std::uint16_t assetServerPort);

// Sets the engine's environment: no sandbox when running as root (Chromium refuses it), software
// compositing with no OpenGL driver loaded, and outside development and test builds no remote
// debugging or extra switches from outside.
void prepareEngineEnvironment();

}  // namespace talvera::qt
