/*
 * Sends the actions over the phone's local socket as one launch message, then reads two lines
 * back: the acknowledgement and the outcome. Each step blocks for a bounded wait, and a step that
 * fails ends the call with its own message and exit status. The two reads must stay in this order,
 * because they share the socket's buffer.
 */
#include "remote_actions.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <cstdio>
#include <optional>

#include "single_instance.hpp"
#include "talvera/command_line.hpp"
#include "talvera/desktop_actions.hpp"
#include "talvera/launch.hpp"

namespace talvera::qt {

namespace {

int fail(int status, const char* text) {
    std::fprintf(stderr, "talvera-phone: %s\n", text);
    return status;
}

// One line from the phone within waitMs, without its newline; nothing once the phone closed,
// stalled or sent more than maxBytes without a newline.
std::optional<QByteArray> readLine(QLocalSocket& socket, int waitMs, qint64 maxBytes) {
    // A line already buffered is returned without waiting, so an outcome that arrives together
    // with the acknowledgement stays in the buffer for the next call.
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > maxBytes || !socket.waitForReadyRead(waitMs)) {
            return std::nullopt;
        }
    }
    const QByteArray line = socket.readLine();
    // The limit leaves out the newline: for "ok" maxBytes is 2, so the 3 bytes of "ok\n" pass and
    // 4 do not.
    if (line.size() > maxBytes + 1) return std::nullopt;
    return line.chopped(1);
}

}  // namespace

int sendActions(const std::vector<std::string>& arguments) {
    // QtCore only: the socket's waits need no display and no event loop of a window system.
    int argc = 1;
    // QCoreApplication keeps references to argc and argv, so they are locals that outlive app.
    char program[] = "talvera-phone";
    char* argv[] = {program, nullptr};
    const QCoreApplication app(argc, argv);
    constexpr const char* kNoPhone =
        "no phone is running on this profile; nothing was done, and none was started.";

    const QString folder = profileFolderPath();
    // The phone makes its folder before it listens: without one, none has ever run.
    if (folder.isEmpty() || !QDir(folder).exists()) return fail(exit_status::kNoPhone, kNoPhone);
    QLocalSocket socket;
    socket.connectToServer(instanceSocketPath(folder));
    // A missing socket, or one nobody listens on, means no phone; another error, such as a
    // timeout, means a phone that does not respond.
    if (!socket.waitForConnected(kSocketWaitMs)) {
        const bool nobodyThere = socket.error() == QLocalSocket::ServerNotFoundError ||
                                 socket.error() == QLocalSocket::ConnectionRefusedError;
        return nobodyThere ? fail(exit_status::kNoPhone, kNoPhone)
                           : fail(exit_status::kNoAnswer,
                                  "the running phone did not take the connection; nothing was "
                                  "done. Try again once it responds.");
    }
    socket.write(QByteArray::fromStdString(encodeLaunchMessage(arguments)) + '\n');
    const QByteArray taken = QByteArray(kTakenLine).chopped(1);
    if (!socket.waitForBytesWritten(kSocketWaitMs) ||
        readLine(socket, kSocketWaitMs, taken.size()) != taken) {
        return fail(exit_status::kNoAnswer,
                    "the running phone did not take the actions; nothing was done. Try again "
                    "once it responds.");
    }
    // The outcome comes only after the page acted, hence 10 seconds here instead of 3.
    const std::optional<QByteArray> line =
        readLine(socket, kOutcomeWaitMs, static_cast<qint64>(kMaxOutcomeBytes));
    const std::optional<ActionOutcome> outcome =
        line ? decodeActionOutcome(line->toStdString()) : std::nullopt;
    // A missing line and an undecodable one both end here. The actions may have run by now, so the
    // message does not claim that nothing was done.
    if (!outcome) {
        return fail(exit_status::kNoAnswer,
                    "the running phone took the actions but did not say whether it did them.");
    }
    for (const std::string& refusal : outcome->refusals) {
        std::fprintf(stderr, "talvera-phone: %s\n", refusal.c_str());
    }
    return outcome->done() ? exit_status::kDone : exit_status::kRefused;
}

}  // namespace talvera::qt
