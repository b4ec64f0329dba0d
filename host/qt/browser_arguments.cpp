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

// Switches from QTWEBENGINE_CHROMIUM_FLAGS, honoured in development and test builds only. The
// engine drops the application's own switches whenever that variable is set, so they move over
// to the argument list and the variable is cleared.
QStringList takeOutsideSwitches() {
    const QString outside = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!kRemoteDebuggingAllowed) return {};
    return outside.split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
    return switches + takeOutsideSwitches();
}

void prepareEngineEnvironment() {
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // One small page of text and icons needs no GPU: software compositing keeps the idle
    // process tree about 40 MB smaller and stays clear of GPU driver trouble.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // Qt WebEngine still makes an OpenGL share context at start, and with it loads the GL driver
    // (Mesa's software rasteriser and LLVM: some 30 MB) that software drawing never uses. With no
    // GL integration on X11 that context is never made.
    if (qEnvironmentVariable("QT_QUICK_BACKEND") == u"software" &&
        !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    if constexpr (!kRemoteDebuggingAllowed) qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
}

}  // namespace talvera::qt
