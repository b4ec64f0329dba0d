#include "browser_arguments.hpp"

#include <unistd.h>

#include <QtGlobal>

#include "talvera/config.hpp"

namespace talvera::qt {

namespace {

constexpr bool kRemoteDebuggingAllowed = config::kDevBuild || TALVERA_TEST_BUILD;

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString appOrigin() {
    if constexpr (config::kDevBuild) return fromView(config::kDevServerUrl);
    return QStringLiteral("http://") + QLatin1String(kAppHostName);
}

QUrl entryPageUrl() { return QUrl(appOrigin() + QLatin1Char('/')); }

bool isAppOrigin(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                        QUrl::RemoveUserInfo | QUrl::StripTrailingSlash) == QUrl(appOrigin());
}

QStringList chromiumSwitches(std::uint16_t assetServerPort) {
    QStringList switches = {
        QStringLiteral("--disable-background-timer-throttling"),
        QStringLiteral("--disable-renderer-backgrounding"),
        QStringLiteral("--disable-backgrounding-occluded-windows"),
        QStringLiteral("--disable-features=IntensiveWakeUpThrottling"),
    };
    if (!config::kDevBuild) {
        switches << QStringLiteral("--host-resolver-rules=MAP %1 127.0.0.1:%2")
                        .arg(QLatin1String(kAppHostName))
                        .arg(assetServerPort);
    }
    return switches;
}

void prepareEngineEnvironment() {
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if constexpr (!kRemoteDebuggingAllowed) {
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }
}

}  // namespace talvera::qt
