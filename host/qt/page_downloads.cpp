/*
 * Answers the profile's download requests: one that is not a blob of this page's own is cancelled,
 * the rest go through a save dialog. An accepted download runs on its own, and its finish signal
 * leads to a warning if it was interrupted.
 */
#include "page_downloads.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <cstdio>

#include "browser_arguments.hpp"
#include "file_chooser.hpp"

namespace talvera::qt {

namespace {

// A blob the page itself made: "blob:http://talvera.localhost/<uuid>".
bool isPageBlob(const QUrl& url) {
    return url.scheme() == QLatin1String("blob") && isAppOrigin(QUrl(url.path()));
}

}  // namespace

PageDownloads::PageDownloads(QWebEngineProfile* profile, QWebEnginePage* page,
                             QWidget* dialogParent)
    : QObject(page), page_(page), dialogParent_(dialogParent) {
    connect(profile, &QWebEngineProfile::downloadRequested, this, &PageDownloads::answer);
}

void PageDownloads::answer(QWebEngineDownloadRequest* download) {
    // The signal belongs to the profile, not to one page, so the page is compared as well.
    if (download->page() != page_ || !isPageBlob(download->url())) {
        std::fprintf(stderr, "talvera-phone: a download from %s was refused\n",
                     qPrintable(download->url().toDisplayString()));
        download->cancel();
        return;
    }
    const QString suggested = QDir(downloadsFolder()).filePath(download->suggestedFileName());
    const QString path = QFileDialog::getSaveFileName(
        dialogParent_, QStringLiteral("Save %1").arg(download->suggestedFileName()), suggested);
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(path);
    // Folder and name can only be set before accept().
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, download] { reportFailure(download); });
    download->accept();
}

void PageDownloads::reportFailure(QWebEngineDownloadRequest* download) {
    // The finish signal also comes for completed and cancelled downloads, which need no notice.
    if (download->state() != QWebEngineDownloadRequest::DownloadInterrupted) return;
    const QString path = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    // Both values go into one arg() call, so a path containing "%2" is not itself filled in.
    QMessageBox::warning(
        dialogParent_, QStringLiteral("Not Saved"),
        QStringLiteral("%1 could not be saved: %2.").arg(path, download->interruptReasonString()));
}

}  // namespace talvera::qt
