/*
 * Joins a web page to the core's Bridge over a QWebChannel. attachTo builds one script from two
 * embedded resources, sets it to run when a document is created and publishes the endpoint on the
 * page's channel. After that, request hands the page's texts to the Bridge, and the callback it
 * passes along emits answered. Attach before loading the page: a document that already exists does
 * not get the script.
 */
#include "bridge_endpoint.hpp"

#include <QEvent>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "browser_arguments.hpp"

namespace talvera::qt {

namespace {

Result<QString> readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result<QString>::failure("missing resource " + path.toStdString());
    }
    return Result<QString>::success(QString::fromUtf8(file.readAll()));
}

}  // namespace

BridgeEndpoint::BridgeEndpoint(Bridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {}

Status BridgeEndpoint::attachTo(QWebEnginePage& page) {
    // Both resources are read before the page is touched, so a missing one leaves it with neither
    // script nor channel.
    const Result<QString> client = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!client) return Status::failure(client.error());
    const Result<QString> bridgeScript = readResource(QStringLiteral(":/talvera/bridge.js"));
    if (!bridgeScript) return Status::failure(bridgeScript.error());

    QString pageSide = bridgeScript.value();
    pageSide.replace(QLatin1String("@TALVERA_BRIDGE_KEY@"), QString::fromStdString(bridge_.key()));
    pageSide.replace(QLatin1String("@TALVERA_ORIGIN@"), appOrigin());

    QWebEngineScript script;
    script.setName(QStringLiteral("talvera-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // The script text carries the key, so subframes do not get it.
    script.setRunsOnSubFrames(false);
    // One function scope, so QWebChannel stays out of the page's globals.
    script.setSourceCode(QStringLiteral("(function () {\n") + client.value() +
                         QStringLiteral("\n") + pageSide + QStringLiteral("\n})();\n"));
    page.scripts().insert(script);

    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("talveraHost"), this);
    // The transport object must appear in the world the script runs in, or the script could not
    // open the channel.
    page.setWebChannel(channel_, QWebEngineScript::MainWorld);
    return Status::success();
}

bool BridgeEndpoint::event(QEvent* event) {
    // The web channel offers every public slot to the page, QObject::deleteLater among them: the
    // endpoint lives as long as the process, whatever the page asks.
    if (event->type() == QEvent::DeferredDelete) return true;
    return QObject::event(event);
}

void BridgeEndpoint::request(const QString& text) {
    bridge_.handle(text.toStdString(), [this](const std::string& answer) {
        Q_EMIT answered(QString::fromStdString(answer));
    });
}

}  // namespace talvera::qt
