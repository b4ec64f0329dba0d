#include "single_instance.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <string>

#include "talvera/command_line.hpp"
#include "talvera/config.hpp"
#include "talvera/launch.hpp"

namespace talvera::qt {

namespace {

// A command line is a few links at most; anything longer is not a start of this phone.
constexpr qint64 kMaxMessageBytes = 64 * 1024;
const QByteArray kTaken = QByteArray(kTakenLine);

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString profileFolderPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    return base + QLatin1Char('/') + fromView(config::kAppId);
}

// $XDG_RUNTIME_DIR/com.talvera.phone-<profile digest>.sock: private to the user, short enough for
// a socket path whatever the profile's path is.
QString instanceSocketPath(const QString& profileFolder) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    const QByteArray digest = QCryptographicHash::hash(QDir(profileFolder).canonicalPath().toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(16);
    return folder + QLatin1Char('/') + fromView(config::kAppId) + QLatin1Char('-') +
           QString::fromLatin1(digest) + QStringLiteral(".sock");
}

SingleInstance::SingleInstance(const QString& profileFolder, QObject* parent)
    : QObject(parent),
      lock_(profileFolder + QStringLiteral("/phone.lock")),
      socketPath_(instanceSocketPath(profileFolder)) {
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
    if (!socket.waitForConnected(kSocketWaitMs)) return false;
    socket.write(QByteArray::fromStdString(message) + '\n');
    if (!socket.waitForBytesWritten(kSocketWaitMs)) return false;
    while (socket.bytesAvailable() < kTaken.size()) {
        if (!socket.waitForReadyRead(kSocketWaitMs)) return false;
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

Status SingleInstance::listen(Handlers handlers) {
    handlers_ = std::move(handlers);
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
            // A caller that never finishes its line, or never leaves, is dropped.
            auto* bound = new QTimer(socket);
            bound->setSingleShot(true);
            connect(bound, &QTimer::timeout, socket, [socket] { socket->abort(); });
            bound->start(kSocketWaitMs);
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
    // One message a connection: whatever follows it is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const Result<CommandLine> commandLine = readCommandLine(*arguments);
    if (!commandLine || commandLine.value().invocation != Invocation::Actions) {
        socket->disconnectFromServer();
        handlers_.onStart(*arguments);
        return;
    }
    // The start waits for the outcome a while; past that it has gone, and so does the socket.
    socket->findChild<QTimer*>()->start(kOutcomeWaitMs + kSocketWaitMs);
    handlers_.onActions(
        commandLine.value().request.actions,
        [socket = QPointer<QLocalSocket>(socket)](const ActionOutcome& outcome) {
            if (!socket) return;
            socket->write(QByteArray::fromStdString(encodeActionOutcome(outcome)) + '\n');
            socket->disconnectFromServer();
        });
}

}  // namespace talvera::qt
