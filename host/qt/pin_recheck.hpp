// The web engine keeps every certificate it accepted until the process ends. Once a server's pin
// is replaced, each connection the page opens to that server is checked again here: the host
// looks at the certificate the server presents now and lets the request go only when it is the
// pinned one; otherwise the request is blocked and the certificate is refused as any other, so the
// page asks the user again.
//
// The check is a connection of its own, made just before the engine's: a server that switches
// certificates between the two is not caught by it. From the next start on, the engine itself asks
// about every certificate again.
#pragma once

#include <QWebEngineUrlRequestInterceptor>

#include "talvera/certificate_policy.hpp"

namespace talvera::qt {

class PinRecheck final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
  public:
    explicit PinRecheck(CertificatePolicy& certificates, QObject* parent = nullptr);

    // Called on the main thread for every request of the profile's pages.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  private:
    CertificatePolicy& certificates_;
};

}  // namespace talvera::qt
