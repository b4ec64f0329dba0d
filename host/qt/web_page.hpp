// The main window's page: it never leaves the app's origin, grants the microphone and camera to
// that origin only, and accepts an untrusted certificate only where the certificate policy
// allows it (the configured PBX, pinned).
#pragma once

#include <QWebEnginePage>
#include <functional>

#include "talvera/certificate_policy.hpp"

class QWebEngineCertificateError;
class QWebEngineNewWindowRequest;

namespace talvera::qt {

class WebPage final : public QWebEnginePage {
    Q_OBJECT
  public:
    // openExternally: hands an address outside the app to the system's browser (http and https
    // only; anything else is dropped there).
    WebPage(QWebEngineProfile* profile, CertificatePolicy& certificates,
            std::function<void(const QUrl&)> openExternally, QObject* parent = nullptr);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // Development builds only: release builds keep the page's console out of the standard error
    // stream, which desktop sessions write to log files.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
    // The page's file input opens the open dialog in the Downloads folder.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

  private:
    void answerPermission(const QUrl& origin, Feature feature);
    void answerCertificateError(QWebEngineCertificateError error);
    void openNewWindowExternally(QWebEngineNewWindowRequest& request);

    CertificatePolicy& certificates_;
    std::function<void(const QUrl&)> openExternally_;
};

}  // namespace talvera::qt
