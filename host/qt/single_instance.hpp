// One phone per profile: the first start listens on a local socket named after its profile; a
// later start hands its command line to it and ends. A socket left behind by a crash is removed.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace talvera::qt {

class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const std::vector<std::string>& arguments)>;

    // profileFolder names the profile; the socket lives in the user's runtime folder.
    explicit SingleInstance(const QString& profileFolder, QObject* parent = nullptr);

    enum class Outcome { HandedOver, First, Failed };

    // Hands the arguments to the running phone of the same profile and waits until it took them
    // (HandedOver); or, when none runs, becomes that phone (First): each later start's arguments
    // then go to onArguments. Failed, with the description in error, when neither works.
    Outcome claim(const std::vector<std::string>& arguments, Handler onArguments, QString* error);

  private:
    bool handOver(const std::vector<std::string>& arguments);
    void acceptStarts();
    void readMessage(QLocalSocket* socket);

    QString socketPath_;
    QLocalServer server_;
    Handler onArguments_;
};

}  // namespace talvera::qt
