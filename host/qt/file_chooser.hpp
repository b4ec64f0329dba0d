// The page's file dialogs: what an <input type="file"> opens, and where save and open dialogs
// start (the user's Downloads folder, ~/Downloads unless the desktop names another).
#pragma once

#include <QStringList>
#include <QWebEnginePage>

class QWidget;

namespace talvera::qt {

QString downloadsFolder();

// The open dialog for the page's file input: one file or several, offering first the files the
// input accepts (".vcf", "text/csv" and the like), then all files. Empty when cancelled.
QStringList chooseLocalFiles(QWidget* parent, QWebEnginePage::FileSelectionMode mode,
                             const QStringList& acceptedTypes);

}  // namespace talvera::qt
