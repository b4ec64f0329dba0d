#include "xdg_url_opener.hpp"

#include <QProcess>

namespace talvera::qt {

Status XdgUrlOpener::open(const std::string& url) {
    QProcess launcher;
    launcher.setProgram(QStringLiteral("xdg-open"));
    launcher.setArguments({QString::fromStdString(url)});
    launcher.setStandardInputFile(QProcess::nullDevice());
    // Detached: the handler outlives this call and is never waited for (nor left as a zombie).
    if (!launcher.startDetached()) {
        return Status::failure("could not open " + url + ": " +
                               launcher.errorString().toStdString());
    }
    return Status::success();
}

}  // namespace talvera::qt
