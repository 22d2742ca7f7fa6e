#include "DriveSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

DriveSpace driveSpaceOf(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString existing = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return {};
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid())
        return {};
    const QByteArray type = storage.fileSystemType().toLower();
    DriveSpace space{storage.bytesAvailable(), type == "xfs" || type == "btrfs"};
    space.folder = existing;
    space.readOnly = storage.isReadOnly();
    space.writable = !space.readOnly && QFileInfo(existing).isWritable();
    return space;
}
