#include "single_instance.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "talvera/config.hpp"
#include "talvera/launch.hpp"

namespace talvera::qt {

namespace {

constexpr int kWaitMs = 3000;
// A command line is a few links at most; anything longer is not a start of this phone.
constexpr qint64 kMaxMessageBytes = 64 * 1024;
const QByteArray kTaken = QByteArrayLiteral("ok\n");

// $XDG_RUNTIME_DIR/com.talvera.phone-<profile digest>.sock: private to the user, short enough for
// a socket path whatever the profile's path is.
QString socketPathFor(const QString& profileFolder) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    const QByteArray digest = QCryptographicHash::hash(QDir(profileFolder).canonicalPath().toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(16);
    return folder + QLatin1Char('/') +
           QString::fromUtf8(config::kAppId.data(), config::kAppId.size()) + QLatin1Char('-') +
           QString::fromLatin1(digest) + QStringLiteral(".sock");
}

}  // namespace

SingleInstance::SingleInstance(const QString& profileFolder, QObject* parent)
    : QObject(parent), socketPath_(socketPathFor(profileFolder)) {
    // Only this user may hand arguments to the phone.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
}

bool SingleInstance::handOver(const std::vector<std::string>& arguments) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(QByteArray::fromStdString(encodeLaunchMessage(arguments)) + '\n');
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    while (socket.bytesAvailable() < kTaken.size()) {
        if (!socket.waitForReadyRead(kWaitMs)) return false;
    }
    return socket.read(kTaken.size()) == kTaken;
}

SingleInstance::Outcome SingleInstance::claim(const std::vector<std::string>& arguments,
                                              Handler onArguments, QString* error) {
    if (handOver(arguments)) return Outcome::HandedOver;
    onArguments_ = std::move(onArguments);
    if (!server_.listen(socketPath_)) {
        // Another start may have won the socket in the meantime; else it is a crashed phone's.
        if (handOver(arguments)) return Outcome::HandedOver;
        std::fprintf(stderr, "talvera-phone: removing the stale socket %s\n",
                     qPrintable(socketPath_));
        QLocalServer::removeServer(socketPath_);
        if (!server_.listen(socketPath_)) {
            *error = socketPath_ + QStringLiteral(": ") + server_.errorString();
            return Outcome::Failed;
        }
    }
    acceptStarts();
    return Outcome::First;
}

void SingleInstance::acceptStarts() {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { readMessage(socket); });
            // A caller that never finishes its line is dropped.
            QTimer::singleShot(kWaitMs, socket, [socket] { socket->abort(); });
            readMessage(socket);
        }
    });
}

void SingleInstance::readMessage(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxMessageBytes).trimmed();
    const auto arguments = decodeLaunchMessage(line.toStdString());
    if (!arguments) {
        std::fputs("talvera-phone: ignoring a message on the instance socket that is not a start\n",
                   stderr);
        socket->abort();
        return;
    }
    socket->write(kTaken);
    socket->flush();
    socket->disconnectFromServer();
    onArguments_(*arguments);
}

}  // namespace talvera::qt
