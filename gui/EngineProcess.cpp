#include "EngineProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString engineBesideGui()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                    + engineFileName());
}

QString resolveEngineProgram(const QString& name)
{
    if (QFileInfo(name).fileName() != name)
        return name;  // has a folder part: used as given
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(name);
    // Where the engine belongs when it is found nowhere or may not run: its
    // start fails there, and the message names that path.
    return onPath.isEmpty() ? QDir::toNativeSeparators(beside.absoluteFilePath()) : onPath;
}
