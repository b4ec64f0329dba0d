// The host end of the page's bridge: one object on a QWebChannel with a slot that takes a request
// text and a signal that carries each answer. The core's Bridge does the rest.
#pragma once

#include <QObject>
#include <QString>

#include "talvera/bridge.hpp"
#include "talvera/result.hpp"

class QWebEnginePage;
class QWebChannel;

namespace talvera::qt {

class BridgeEndpoint final : public QObject {
    Q_OBJECT
  public:
    explicit BridgeEndpoint(Bridge& bridge, QObject* parent = nullptr);

    // Publishes the endpoint on the page's web channel and injects the page side (QWebChannel's
    // client and bridge.js, with the key and origin filled in) before the page's own scripts.
    Status attachTo(QWebEnginePage& page);

    // The page's one call: a request text. Each answer comes back through answered.
    Q_INVOKABLE void request(const QString& text);
    Q_SIGNAL void answered(const QString& text);

  protected:
    bool event(QEvent* event) override;

  private:
    Bridge& bridge_;
    QWebChannel* channel_ = nullptr;
};

}  // namespace talvera::qt
