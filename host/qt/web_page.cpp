/*
 * Decides what the web page may do beyond its own content: where it navigates, which devices it
 * captures and which certificates it accepts. The engine asks through overridden methods and
 * through three signals connected in the constructor. Addresses outside the app go to the
 * openExternally callback, and certificate errors to the shared CertificatePolicy.
 */
#include "web_page.hpp"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

#include "browser_arguments.hpp"
#include "file_chooser.hpp"
#include "talvera/config.hpp"

namespace talvera::qt {

namespace {

int defaultPort(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? 443 : 80;
}

}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, CertificatePolicy& certificates,
                 std::function<void(const QUrl&)> openExternally, QObject* parent)
    : QWebEnginePage(profile, parent),
      certificates_(certificates),
      openExternally_(std::move(openExternally)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &WebPage::answerPermission);
    connect(this, &QWebEnginePage::certificateError, this, &WebPage::answerCertificateError);
    connect(this, &QWebEnginePage::newWindowRequested, this, &WebPage::openNewWindowExternally);
}

// Subframes may load any address; the main frame stays on the app's origin. Elsewhere, only a
// clicked link is passed on, so a redirect or a script's navigation is dropped without opening a
// browser.
bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame || isAppOrigin(url)) return true;
    // The page never leaves the app: a link elsewhere opens in the system's browser.
    if (type == NavigationTypeLinkClicked) openExternally_(url);
    return false;
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                       int line, const QString& source) {
    if constexpr (config::kDevBuild) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
}

QStringList WebPage::chooseFiles(FileSelectionMode mode, const QStringList& /*oldFiles*/,
                                 const QStringList& acceptedMimeTypes) {
    return chooseLocalFiles(QWebEngineView::forPage(this), mode, acceptedMimeTypes);
}

// Both conditions must hold: the app's origin gets microphone and camera, but is denied
// notifications, and another origin is denied capture too. Each request gets an explicit answer.
void WebPage::answerPermission(const QUrl& origin, Feature feature) {
    const bool capture = feature == MediaAudioCapture || feature == MediaVideoCapture ||
                         feature == MediaAudioVideoCapture;
    const bool granted = capture && isAppOrigin(origin);
    setFeaturePermission(origin, feature,
                         granted ? PermissionGrantedByUser : PermissionDeniedByUser);
}

void WebPage::answerCertificateError(QWebEngineCertificateError error) {
    const QList<QSslCertificate> chain = error.certificateChain();
    // An error the engine does not let anyone override, or one without a certificate to
    // fingerprint, is refused before the policy is asked.
    if (!error.isOverridable() || chain.isEmpty()) {
        error.rejectCertificate();
        return;
    }
    const QUrl url = error.url();
    // The first certificate of the chain is the server's own. Its digest is lower-case hex, the
    // same form PinRecheck passes to allowUntrusted, so both checks compare alike.
    const QByteArray fingerprint = chain.first().digest(QCryptographicHash::Sha256).toHex();
    const bool allowed = certificates_.allowUntrusted(
        url.host().toStdString(), static_cast<std::uint16_t>(url.port(defaultPort(url))),
        fingerprint.toStdString());
    if (allowed) {
        error.acceptCertificate();
    } else {
        error.rejectCertificate();
    }
}

// A window requested by a script without a user's action is ignored, so a page cannot open browser
// windows by itself.
void WebPage::openNewWindowExternally(QWebEngineNewWindowRequest& request) {
    // No second window: the address goes to the system's browser, or nowhere.
    if (request.isUserInitiated()) openExternally_(request.requestedUrl());
}

}  // namespace talvera::qt
