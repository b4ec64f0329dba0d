// The page's downloads (a contacts export, made by the page as a blob): each is saved where the
// user says in a save dialog that starts in the Downloads folder. Anything else the web engine
// would download is refused.
#pragma once

#include <QObject>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

namespace talvera::qt {

class PageDownloads final : public QObject {
    Q_OBJECT
  public:
    // dialogParent: the window the save dialog and any failure notice belong to.
    PageDownloads(QWebEngineProfile* profile, QWebEnginePage* page, QWidget* dialogParent);

  private:
    void answer(QWebEngineDownloadRequest* download);
    void reportFailure(QWebEngineDownloadRequest* download);

    QWebEnginePage* page_;
    QWidget* dialogParent_;
};

}  // namespace talvera::qt
