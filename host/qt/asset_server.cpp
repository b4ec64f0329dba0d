/*
 * Answers HTTP GET and HEAD requests from an asset table, on a socket that is already listening.
 * acceptConnections ties each connection to readRequests, which joins new bytes to those left over
 * on the socket and calls answerOne while complete requests remain. answerOne takes one head off
 * the buffer, parses it, looks up the path and writes the whole asset or one byte range. Error
 * responses end the connection; after a success it stays open if the request allows that.
 */
#include "asset_server.hpp"

#include <QTcpSocket>
#include <QUrl>
#include <optional>

namespace talvera::qt {

namespace {

constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
const char kBufferProperty[] = "talveraRequestBuffer";

struct Request {
    QByteArray method;
    QByteArray target;
    bool keepAlive = true;
    std::optional<QByteArray> range;
};

// Splits at line feeds and trims each line, which also removes the carriage returns. Only a
// malformed request line makes the result empty; header lines without a name and colon are
// skipped. If a range header is repeated, the last one counts.
std::optional<Request> parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return std::nullopt;
    // HTTP/1.1 keeps a connection open by default and HTTP/1.0 does not; a Connection header below
    // can change either.
    Request request{requestLine[0], requestLine[1], requestLine[2] == "HTTP/1.1", std::nullopt};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        // Header names are case-insensitive, so they are compared in lower case.
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "connection") {
            const QByteArray token = value.toLower();
            if (token == "close") request.keepAlive = false;
            if (token == "keep-alive") request.keepAlive = true;
        } else if (name == "range") {
            request.range = value;
        }
    }
    return request;
}

struct ByteRange {
    qsizetype first;
    qsizetype last;  // inclusive
};

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range. Anything else (several ranges, other units)
// is ignored and the whole file is sent; an unsatisfiable range gives an empty optional range.
std::optional<std::optional<ByteRange>> parseRange(const QByteArray& header, qsizetype size) {
    if (!header.startsWith("bytes=") || header.contains(',')) return std::nullopt;
    const QByteArray bounds = header.mid(6).trimmed();
    const qsizetype dash = bounds.indexOf('-');
    if (dash < 0) return std::nullopt;
    bool firstOk = true, lastOk = true;
    const QByteArray firstText = bounds.left(dash), lastText = bounds.mid(dash + 1);
    // -1 marks a bound that was left out. With a size of 1000, "bytes=200-" gives 200 to 999,
    // "bytes=-300" gives 700 to 999, and "bytes=900-2000" is cut to 900 to 999.
    qsizetype first = firstText.isEmpty() ? -1 : firstText.toLongLong(&firstOk);
    qsizetype last = lastText.isEmpty() ? -1 : lastText.toLongLong(&lastOk);
    if (!firstOk || !lastOk || (first < 0 && last < 0)) return std::nullopt;
    if (first < 0) {  // suffix: the last n bytes
        if (last == 0) return std::optional<ByteRange>{};
        // A suffix longer than the file means the whole file: the last 300 of 100 bytes start at
        // 0, not at -200.
        first = std::max<qsizetype>(0, size - last);
        last = size - 1;
    } else if (last < 0 || last >= size) {
        last = size - 1;
    }
    // With a size of 0 this refuses whatever range gets here, since first is at least 0.
    if (first >= size || first > last) return std::optional<ByteRange>{};
    return std::optional<ByteRange>{ByteRange{first, last}};
}

QByteArray statusLine(int code) {
    switch (code) {
        case 200:
            return "HTTP/1.1 200 OK\r\n";
        case 206:
            return "HTTP/1.1 206 Partial Content\r\n";
        case 400:
            return "HTTP/1.1 400 Bad Request\r\n";
        case 404:
            return "HTTP/1.1 404 Not Found\r\n";
        case 405:
            return "HTTP/1.1 405 Method Not Allowed\r\n";
        case 416:
            return "HTTP/1.1 416 Range Not Satisfiable\r\n";
        default:
            return "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    }
}

// Only announces the close. The caller must still disconnect the socket after writing this.
QByteArray errorResponse(int code, QByteArray extraHeaders = {}) {
    return statusLine(code) + extraHeaders +
           "Content-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
}

}  // namespace

AssetServer::AssetServer(const AssetTable& table, QObject* parent)
    : QObject(parent), table_(table) {
    connect(&server_, &QTcpServer::newConnection, this, &AssetServer::acceptConnections);
}

Status AssetServer::adopt(int listeningFd) {
    // The descriptor has to be in the listening state already; the server is not told to listen
    // here.
    if (!server_.setSocketDescriptor(listeningFd)) {
        return Status::failure("asset server: " + server_.errorString().toStdString());
    }
    return Status::success();
}

void AssetServer::acceptConnections() {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        // Deletion is deferred because the signal comes from the socket that is to be deleted.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void AssetServer::readRequests(QTcpSocket* socket) {
    // Bytes of a request that has not fully arrived wait on the socket itself.
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    // One read can bring several requests, which are answered in order of arrival. The state check
    // stops this once a disconnect has begun, and what is left in the buffer is stored for the
    // next read.
    while (socket->state() == QAbstractSocket::ConnectedState && answerOne(socket, buffer)) {
    }
    socket->setProperty(kBufferProperty, buffer);
}

// True means that a request was answered and the connection stays open, so the next one may be
// tried. False means that more bytes are needed or that the connection is closing.
bool AssetServer::answerOne(QTcpSocket* socket, QByteArray& buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Limits what is kept for a client that never sends the blank line ending its head.
        if (buffer.size() > kMaxHeaderBytes) {
            socket->write(errorResponse(431));
            socket->disconnectFromHost();
        }
        return false;
    }
    const std::optional<Request> request = parseHead(buffer.left(end));
    // Removed together with the four bytes of the blank line, so the buffer now starts at the next
    // request.
    buffer.remove(0, end + 4);
    if (!request) {
        socket->write(errorResponse(400));
        socket->disconnectFromHost();
        return false;
    }
    const bool head = request->method == "HEAD";
    if (request->method != "GET" && !head) {
        // A body we do not read would be taken for the next request: close instead.
        socket->write(errorResponse(405, "Allow: GET, HEAD\r\n"));
        socket->disconnectFromHost();
        return false;
    }

    const QUrl url = QUrl::fromEncoded(request->target);
    // Only the path is looked up: "/app.js?v=2" finds "/app.js".
    const std::optional<Asset> asset = table_.serve(url.path().toStdString());
    if (!asset) {
        socket->write(errorResponse(404));
        socket->disconnectFromHost();
        return false;
    }

    // fromRawData does not copy, so bytes is valid only as long as the asset's data; appending to
    // the response below makes the copy that is sent.
    const QByteArray bytes = QByteArray::fromRawData(asset->bytes.data(), asset->bytes.size());
    qsizetype first = 0, last = bytes.size() - 1;
    int code = 200;
    QByteArray headers = "Accept-Ranges: bytes\r\nCache-Control: no-cache\r\n";
    if (request->range) {
        // A range header that parseRange ignores leaves the code at 200 and the bounds at the
        // whole file.
        if (const auto range = parseRange(*request->range, bytes.size())) {
            if (!*range) {
                socket->write(errorResponse(
                    416, "Content-Range: bytes */" + QByteArray::number(bytes.size()) + "\r\n"));
                socket->disconnectFromHost();
                return false;
            }
            code = 206;
            first = (*range)->first;
            last = (*range)->last;
            headers += "Content-Range: bytes " + QByteArray::number(first) + '-' +
                       QByteArray::number(last) + '/' + QByteArray::number(bytes.size()) + "\r\n";
        }
    }
    // Both bounds are inclusive, so 200 to 999 is 800 bytes.
    const qsizetype length = bytes.isEmpty() ? 0 : last - first + 1;
    QByteArray response = statusLine(code) +
                          "Content-Type: " + QByteArray::fromStdString(asset->contentType) +
                          "\r\nContent-Length: " + QByteArray::number(length) + "\r\n" + headers +
                          (request->keepAlive ? "" : "Connection: close\r\n") + "\r\n";
    // HEAD gets the same headers as GET, with the length of the body it leaves out.
    if (!head && length > 0) response += bytes.mid(first, length);
    socket->write(response);
    if (!request->keepAlive) {
        // Closes only after the response still waiting in the socket has been written.
        socket->disconnectFromHost();
        return false;
    }
    return true;
}

}  // namespace talvera::qt
