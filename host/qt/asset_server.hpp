// Serves the app's origin (http://talvera.localhost, mapped to a loopback port) from the asset
// table: a small HTTP/1.1 server with keep-alive and single byte ranges (media elements ask for
// them). Runs on the main thread; every request is answered at once from memory.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include "talvera/assets.hpp"
#include "talvera/result.hpp"

class QTcpSocket;

namespace talvera::qt {

class AssetServer : public QObject {
    Q_OBJECT
  public:
    AssetServer(const AssetTable& table, QObject* parent = nullptr);

    // Takes over a socket that is already listening (see openLoopbackListener).
    Status adopt(int listeningFd);

  private:
    void acceptConnections();
    void readRequests(QTcpSocket* socket);
    // Answers the first complete request in the buffer; false when it needs more bytes.
    bool answerOne(QTcpSocket* socket, QByteArray& buffer);

    const AssetTable& table_;
    QTcpServer server_;
};

}  // namespace talvera::qt
