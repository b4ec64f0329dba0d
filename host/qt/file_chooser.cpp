/*
 * Opens the file dialogs for the page, starting in the Downloads folder, with a filter built from
 * the types the page accepts.
 */
#include "file_chooser.hpp"

#include <QDir>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace talvera::qt {

namespace {

// "*.vcf" for ".vcf", and every pattern of a known type for "text/csv".
QStringList globPatterns(const QStringList& acceptedTypes) {
    QStringList patterns;
    const QMimeDatabase types;
    for (const QString& accepted : acceptedTypes) {
        if (accepted.startsWith(QLatin1Char('.'))) {
            patterns << QLatin1Char('*') + accepted;
        } else if (const QMimeType type = types.mimeTypeForName(accepted); type.isValid()) {
            // A type the database does not know adds no pattern; if no pattern results, the dialog
            // offers all files only.
            patterns << type.globPatterns();
        }
    }
    // ".csv" and "text/csv" can both yield *.csv, which should be listed once.
    patterns.removeDuplicates();
    return patterns;
}

}  // namespace

QString downloadsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::home().filePath(QStringLiteral("Downloads")) : folder;
}

QStringList chooseLocalFiles(QWidget* parent, QWebEnginePage::FileSelectionMode mode,
                             const QStringList& acceptedTypes) {
    QStringList filters;
    if (const QStringList patterns = globPatterns(acceptedTypes); !patterns.isEmpty()) {
        // Patterns *.vcf and *.csv end up as "Accepted files (*.vcf *.csv);;All files (*)".
        filters << QStringLiteral("Accepted files (%1)").arg(patterns.join(QLatin1Char(' ')));
    }
    filters << QStringLiteral("All files (*)");
    const QString filter = filters.join(QStringLiteral(";;"));
    const QString title = QStringLiteral("Choose File");
    if (mode == QWebEnginePage::FileSelectOpenMultiple) {
        return QFileDialog::getOpenFileNames(parent, title, downloadsFolder(), filter);
    }
    const QString file = QFileDialog::getOpenFileName(parent, title, downloadsFolder(), filter);
    // Cancelling gives an empty name, which must become an empty list rather than a list holding
    // one empty path.
    return file.isEmpty() ? QStringList() : QStringList{file};
}

}  // namespace talvera::qt
