#include "single_instance.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <string>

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
    : QObject(parent),
      lock_(profileFolder + QStringLiteral("/phone.lock")),
      socketPath_(socketPathFor(profileFolder)) {
    // A living phone's lock never goes stale, however long it runs or stalls; one whose process
    // ended is taken over.
    lock_.setStaleLockTime(0);
    // Only this user may hand arguments to the phone.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
}

bool SingleInstance::tryLock() { return lock_.tryLock(0); }

bool SingleInstance::handOver(const std::string& message) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(QByteArray::fromStdString(message) + '\n');
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    while (socket.bytesAvailable() < kTaken.size()) {
        if (!socket.waitForReadyRead(kWaitMs)) return false;
    }
    return socket.read(kTaken.size()) == kTaken;
}

void SingleInstance::pause(std::chrono::milliseconds duration) {
    QThread::msleep(static_cast<unsigned long>(duration.count()));
}

std::string SingleInstance::lockHolder() {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock_.getLockInfo(&pid, &host, &application)) return "holder unknown";
    return "process " + std::to_string(pid);
}

Status SingleInstance::listen(Handler onArguments) {
    onArguments_ = std::move(onArguments);
    // This process holds the profile's lock: whatever is at the socket's name is a former phone's.
    QLocalServer::removeServer(socketPath_);
    if (!server_.listen(socketPath_)) {
        return Status::failure("cannot listen on " + socketPath_.toStdString() + ": " +
                               server_.errorString().toStdString());
    }
    acceptStarts();
    return Status::success();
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
    // A start that gave up waiting (this phone was stalled) has told its user that nothing was
    // started: its command line is not acted on. Writing to its closed socket fails at once.
    socket->write(kTaken);
    if (!socket->flush() || socket->state() != QLocalSocket::ConnectedState) {
        std::fputs("talvera-phone: dropping a start that stopped waiting for this phone\n", stderr);
        socket->abort();
        return;
    }
    socket->disconnectFromServer();
    onArguments_(*arguments);
}

}  // namespace talvera::qt
