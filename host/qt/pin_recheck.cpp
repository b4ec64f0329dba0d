#include "pin_recheck.hpp"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslSocket>
#include <cstdio>
#include <optional>
#include <string>

namespace talvera::qt {

namespace {

// A check that never answers must not hold the page for long.
constexpr int kPresentedWithinMs = 3000;

// The SHA-256 of the certificate the server presents now (lower-case hex), or nothing when no TLS
// session could be set up in time.
std::optional<std::string> presentedFingerprint(const QString& host, quint16 port) {
    QSslSocket socket;
    // The certificate is judged by its pin below, not by the public roots.
    socket.setPeerVerifyMode(QSslSocket::QueryPeer);
    socket.connectToHostEncrypted(host, port);
    if (!socket.waitForEncrypted(kPresentedWithinMs)) return std::nullopt;
    const QSslCertificate certificate = socket.peerCertificate();
    socket.abort();
    if (certificate.isNull()) return std::nullopt;
    return certificate.digest(QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace

PinRecheck::PinRecheck(CertificatePolicy& certificates, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), certificates_(certificates) {}

void PinRecheck::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const auto server = parseServerAddress(info.requestUrl().toString().toStdString());
    const QString scheme = info.requestUrl().scheme();
    const bool secure = scheme == QLatin1String("wss") || scheme == QLatin1String("https");
    if (!secure || !server || !certificates_.needsRecheck(*server)) return;
    const auto presented = presentedFingerprint(info.requestUrl().host(), server->port);
    // allowUntrusted keeps a refusal for the page's question, as for the engine's own errors.
    if (presented && certificates_.allowUntrusted(server->host, server->port, *presented)) return;
    std::fprintf(stderr, "talvera-phone: blocked a connection to %s:%u: %s\n", server->host.c_str(),
                 unsigned(server->port),
                 presented ? "it presents a certificate that is no longer trusted"
                           : "its certificate could not be checked");
    info.block(true);
}

}  // namespace talvera::qt
