/*
 * Turns typed path text into a native path, and a path into the nearest existing folder for a
 * dialog.
 */
#include "PathText.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString pathFromField(const QString& text)
{
    QString path = text.trimmed();
    if (path.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive)) {
        const QUrl url(path);
        if (url.isLocalFile())
            return QDir::toNativeSeparators(url.toLocalFile());
    }
    // Only "~" itself or "~/..." counts, so a name such as "~old" stays as typed.
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))
        || path.startsWith(QStringLiteral("~") + QDir::separator()))
        return QDir::toNativeSeparators(QDir::homePath() + path.mid(1));
    return path;
}

QString folderBeside(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (QFileInfo(folder).isFile())
        folder = QFileInfo(folder).path();
    // The root is its own parent, so an equal parent ends the climb with no folder found.
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return QDir::toNativeSeparators(folder);
}
